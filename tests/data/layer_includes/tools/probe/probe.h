#pragma once

// A tool's own header, included by its bare name.
