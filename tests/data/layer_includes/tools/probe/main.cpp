// A tool that declares only "low" but includes "high".
#include "high/high.h"
#include "low/low.h"
#include "probe.h"

int main() { return 0; }
