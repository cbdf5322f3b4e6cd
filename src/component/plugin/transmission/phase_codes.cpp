// Phase codes of subcontracting rows: the latest phase of the row, unless
// it is already the last phase of the work cycle.
#include "ado/connection.h"
#include "automation/conversions.h"
#include "plugin/CLSWM_PLUGINREGDOC.h"

namespace kora::plugin {

using automation::CLng;

int32_t CLSWM_PLUGINREGDOC::PhaseCodeGet(int32_t rowNumber, ado::RecordsetPtr& rstDetails) {
  int32_t result = -1;
  try {
    if (!m_RegDoc || !rstDetails) return result;
    auto& phases = *rstDetails;
    if (phases.recordCount() <= 0) return result;
    phases.setSort("DO46_CODSEQFASE DESC");
    phases.moveFirst();
    const int32_t sequence = CLng(phases.value("DO46_CODSEQFASE"));
    const int32_t phase = CLng(phases.value("DO46_CODFASE"));
    const Variant company = phases.value("DO46_DITTA_CG18");
    const Variant numreg = phases.value("DO46_NUMREG_CO99");
    const int32_t last = PhaseCodeMaxGet(CLng(company), automation::CStr(numreg), rowNumber);
    if (last == -1) return result;
    result = sequence < last ? phase : -1;
  } catch (const std::exception& e) {
    writeLog("Debug", "PhaseCodeGet", e.what());
  }
  return result;
}

int32_t CLSWM_PLUGINREGDOC::PhaseCodeMaxGet(int32_t companyCode, std::string numreg, int32_t rowNumber) {
  int32_t result = -1;
  try {
    // The registration number is bound, never pasted into the text.
    const std::string text = std::string(" SELECT MAX(MAXSEQFASEODL) AS MAXFASE FROM VDO11_VERSCONTOLAV ") +
                             " WHERE DO11_DITTA_CG18 = " + std::to_string(companyCode) +
                             " AND DO11_NUMREG_CO99 = ?" + " AND DO11_TIPODOC = 25 AND DO11_STIPODOC = 1 " +
                             " AND DO30_PROGRIGA = " + std::to_string(rowNumber);
    if (m_phaseMaxima) {
      if (auto known = m_phaseMaxima->find({text, numreg}); known != m_phaseMaxima->end()) return known->second;
    }
    auto rs = connection().execute(text, {Variant(numreg)}, ado::adCmdUnspecified);
    if (!(com::deref(rs).eof() || rs->bof())) result = CLng(rs->value("MAXFASE"));
    // Only an answer is kept: a failed lookup runs, and logs, again.
    if (m_phaseMaxima) m_phaseMaxima->emplace(std::pair{text, numreg}, result);
  } catch (const std::exception& e) {
    writeLog("Debug", "PhaseCodeMaxGet", e.what());
  }
  return result;
}

}  // namespace kora::plugin
