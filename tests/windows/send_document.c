/* A document sent the way an ERP's own batch job would send it: the host's
   connection, active interface and the batch class, all by ProgID and
   late-bound; the picking order is then read back through the connection
   and through the host's RegDoc settings (by-reference arguments written
   back). Settings: KORA_WIN_CONNECTION, KORA_WIN_COMPANY, KORA_WIN_NUMREG,
   KORA_WIN_DOCUMENT_CODE, and KORA_WIN_SEND_NUMBER (the send this one is
   for the document, 1 when not set). */
#include <stdlib.h>
#include <wchar.h>

#include "com_client.h"

static const wchar_t* setting(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  CHECK(value && *value, "%ls is not set", name);
  return value ? value : L"";
}

static IDispatch* created(const wchar_t* prog_id) {
  HRESULT hr;
  IDispatch* object = create_object(prog_id, &hr);
  CHECK(object != NULL, "%ls not created: 0x%08lX", prog_id, (unsigned long)hr);
  return object;
}

/* The value of field `name` at the recordset's current row, as text. */
static void field_text(IDispatch* recordset, const wchar_t* name, wchar_t* out, size_t size) {
  VARIANT key = v_text(name);
  call_result fields = invoke(recordset, L"Fields", DISPATCH_PROPERTYGET | DISPATCH_METHOD, &key, 1);
  out[0] = 0;
  CHECK(fields.hr == S_OK && fields.result.vt == VT_DISPATCH, "Fields(%ls): 0x%08lX", name, (unsigned long)fields.hr);
  if (fields.hr == S_OK && fields.result.vt == VT_DISPATCH) get_text(fields.result.pdispVal, L"Value", out, size);
  call_result_clear(&fields);
  VariantClear(&key);
}

int send_demo_document(void) {
  const wchar_t* connection_string = setting(L"KORA_WIN_CONNECTION");
  const long company = wcstol(setting(L"KORA_WIN_COMPANY"), NULL, 10);
  const wchar_t* numreg = setting(L"KORA_WIN_NUMREG");
  const wchar_t* code = setting(L"KORA_WIN_DOCUMENT_CODE");
  const wchar_t* send_number = _wgetenv(L"KORA_WIN_SEND_NUMBER");
  IDispatch *connection = created(L"KORA_HOST.Connection"), *active = created(L"KORA_HOST.ActiveInterface"),
            *batch = created(L"KORA_PLUGINREGDOC.CLSWM_REGDOCDADB"), *reg_doc = created(L"KORA_HOST.RegDoc");
  wchar_t text[512], expected_key[128], state[16];
  VARIANT argument;
  call_result r;
  if (!connection || !active || !batch || !reg_doc) return 1;

  argument = v_text(connection_string);
  r = invoke(connection, L"Open", DISPATCH_METHOD, &argument, 1);
  CHECK(r.hr == S_OK, "Open: 0x%08lX %ls", (unsigned long)r.hr, r.exception.bstrDescription);
  call_result_clear(&r);
  VariantClear(&argument);
  if (g_failures) return 1;
  put_value(active, L"CompanyCode", v_long(company));

  put_value(batch, L"NumReg", v_text(numreg));
  put_value(batch, L"Ditta", v_long(company));
  put_value(batch, L"CodiceDocumento", v_text(code));
  put_object(batch, L"Connessione", connection);
  put_object(batch, L"ActiveInterface", active);
  r = invoke(batch, L"InvioDocumentoWMSbatch", DISPATCH_METHOD, NULL, 0);
  CHECK(r.hr == S_OK, "InvioDocumentoWMSbatch: 0x%08lX %ls", (unsigned long)r.hr, r.exception.bstrDescription);
  call_result_clear(&r);
  get_text(batch, L"DescStato", text, 512);
  CHECK(get_long(batch, L"Stato") == 0, "Stato %ld: %ls", get_long(batch, L"Stato"), text);

  /* The picking order, as the database holds it: transmitted (2), with the
     master key of this send of the document. */
  swprintf(text, 512,
           L"SELECT WM10_INDSTATO, WM10_MASTERKEY FROM WM10_ORDPREL WHERE WM10_DITTA_CG18 = %ld "
           L"AND WM10_NUMREG_CO99 = %ls ORDER BY WM10_ID DESC",
           company, numreg);
  argument = v_text(text);
  r = invoke(connection, L"Execute", DISPATCH_METHOD, &argument, 1);
  CHECK(r.hr == S_OK && r.result.vt == VT_DISPATCH, "Execute: 0x%08lX %ls", (unsigned long)r.hr,
        r.exception.bstrDescription ? r.exception.bstrDescription : L"");
  swprintf(expected_key, 128, L"%ls|%ld|%ls", numreg, company, send_number && *send_number ? send_number : L"1");
  if (r.hr == S_OK && r.result.vt == VT_DISPATCH) {
    CHECK(get_long(r.result.pdispVal, L"EOF") == 0, "no picking order for document %ls", numreg);
    field_text(r.result.pdispVal, L"WM10_INDSTATO", state, 16);
    CHECK(wcscmp(state, L"2") == 0, "picking order in state %ls, expected 2", state);
    field_text(r.result.pdispVal, L"WM10_MASTERKEY", text, 512);
    CHECK(wcscmp(text, expected_key) == 0, "master key %ls, expected %ls", text, expected_key);
  }
  call_result_clear(&r);
  VariantClear(&argument);

  /* The same order through the host's settings: GetPickingOrder hands its
     answers back through typed by-reference arguments. */
  {
    call_result settings_call = invoke(reg_doc, L"Settings", DISPATCH_PROPERTYGET, NULL, 0);
    IDispatch* settings = settings_call.result.vt == VT_DISPATCH ? settings_call.result.pdispVal : NULL;
    short order_state = -1;
    long reserved = 42, order_id = 0;
    BSTR master_key = SysAllocString(L"");
    VARIANT args[5];
    CHECK(settings != NULL, "RegDoc.Settings: 0x%08lX", (unsigned long)settings_call.hr);
    if (settings) {
      put_object(settings, L"Connection", connection);
      put_value(settings, L"Company", v_long(company));
      args[0] = v_text(numreg);
      VariantInit(&args[1]), args[1].vt = VT_BYREF | VT_I2, args[1].piVal = &order_state;
      VariantInit(&args[2]), args[2].vt = VT_BYREF | VT_I4, args[2].plVal = &reserved;
      VariantInit(&args[3]), args[3].vt = VT_BYREF | VT_BSTR, args[3].pbstrVal = &master_key;
      VariantInit(&args[4]), args[4].vt = VT_BYREF | VT_I4, args[4].plVal = &order_id;
      r = invoke(settings, L"GetPickingOrder", DISPATCH_METHOD, args, 5);
      CHECK(r.hr == S_OK, "GetPickingOrder: 0x%08lX %ls", (unsigned long)r.hr, r.exception.bstrDescription);
      CHECK(order_state == 2, "GetPickingOrder state %d, expected 2", order_state);
      CHECK(master_key && wcscmp(master_key, expected_key) == 0, "GetPickingOrder master key %ls", master_key);
      CHECK(order_id > 0, "GetPickingOrder order id %ld", order_id);
      CHECK(reserved == 42, "GetPickingOrder wrote the reserved argument: %ld", reserved);
      call_result_clear(&r);
      VariantClear(&args[0]);
    }
    SysFreeString(master_key);
    call_result_clear(&settings_call);
  }
  IDispatch_Release(reg_doc);
  IDispatch_Release(batch);
  IDispatch_Release(active);
  IDispatch_Release(connection);
  return g_failures ? 1 : 0;
}
