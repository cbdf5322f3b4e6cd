/* Late-bound calls through IUnknown and IDispatch only, as a host of the
   component makes them, with the checks the client's cases share. */
#ifndef KORA_COM_CLIENT_H
#define KORA_COM_CLIENT_H

#define COBJMACROS
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <stdio.h>

extern int g_failures, g_checks;

#define CHECK(cond, ...)                                             \
  do {                                                               \
    ++g_checks;                                                      \
    if (!(cond)) {                                                   \
      ++g_failures;                                                  \
      fprintf(stderr, "FAILED %s:%d: ", __FILE__, __LINE__);         \
      fprintf(stderr, __VA_ARGS__);                                  \
      fputc('\n', stderr);                                           \
    }                                                                \
  } while (0)

/* A new object of a registered class by ProgID; NULL (and the reason in
   *hr) when it cannot be created. */
IDispatch* create_object(const wchar_t* prog_id, HRESULT* hr);

/* The outcome of one Invoke, EXCEPINFO included. */
typedef struct {
  HRESULT hr;
  VARIANT result;
  EXCEPINFO exception;
  UINT arg_error;
} call_result;

/* Invokes `name` with `args` in the order a caller writes them (they go
   last first, as the platform passes them). A property assignment passes
   its value as the one named argument. The result is cleared by
   call_result_clear. */
call_result invoke(IDispatch* object, const wchar_t* name, WORD flags, VARIANT* args, UINT count);
void call_result_clear(call_result* r);

/* Shorthands that count a failure when the call does not succeed. */
void put_value(IDispatch* object, const wchar_t* name, VARIANT value);
void put_object(IDispatch* object, const wchar_t* name, IDispatch* value);
/* The property's value as text (VariantChangeType), "" on failure. */
void get_text(IDispatch* object, const wchar_t* name, wchar_t* out, size_t size);
long get_long(IDispatch* object, const wchar_t* name);

VARIANT v_text(const wchar_t* text); /* a new BSTR the callee does not own */
VARIANT v_long(long value);
VARIANT v_object(IDispatch* value);

/* An object of the host's kind whose every member raises run-time error
   `number` with `description`, as a failing host object would. */
IDispatch* raising_host_object(long number, const wchar_t* description);

#endif
