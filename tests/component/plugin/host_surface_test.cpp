// The plug-in as a host that calls by name sees it: every member of the three
// host interfaces, the by-reference arguments handed back, and nothing of the
// component-internal members.
#include <gtest/gtest.h>

#include "plugin/plugin_members.h"
#include "plugin_fixture.h"
#include "support/error_of.h"
#include "support/variant_print.h"

namespace kora::plugin {
namespace {

using automation::Variant;
using test::errorOf;

/// An object that fails the test when anything reaches into it.
class Tripwire : public com::Object {
 public:
  // All three entry points go through touched, so any property read, property write or method call
  // on the object records a non-fatal failure naming the member, and the caller gets Empty back.
  Variant get(std::string_view member) override { return touched(member); }
  void put(std::string_view member, const Variant&) override { touched(member); }
  Variant call(std::string_view member, std::span<Variant>) override { return touched(member); }

 private:
  Variant touched(std::string_view member) {
    ADD_FAILURE() << "the plug-in reached into an argument: " << member;
    return {};
  }
};

/// A value of a declared parameter type: with `first` True, text, a Decimal
/// and an object; otherwise False, empty text, Null and Nothing.
Variant sample(const std::string& type, bool first, const com::ObjectPtr& object) {
  // Dispatches on the declared type name. "Long" with first gives 70000, which lies outside the
  // 16-bit range an Integer holds, so the two integer types get distinct values.
  if (type == "Boolean") return Variant(first);
  if (type == "String") return Variant(first ? "SELECT * FROM DO11_DOCTESTATA WHERE x = 'O''Brien'" : "");
  if (type == "Variant") return first ? Variant(automation::Decimal::fromDouble(12.5)) : Variant::null();
  if (type == "Object") return first ? Variant(object) : Variant::nothing();
  if (type == "Integer") return Variant(int16_t(first ? -3 : 0));
  if (type == "Long") return Variant(int32_t(first ? 70000 : 0));
  // Reached only when a member declares a type outside the six handled above, so the failure names
  // that type.
  ADD_FAILURE() << "parameter type " << type;
  return {};
}

// One sample per declared parameter, in declaration order; a member with no parameters gets an
// empty vector.
std::vector<Variant> argumentsFor(const com::Member& member, bool first, const com::ObjectPtr& object) {
  std::vector<Variant> args;
  for (const auto& p : member.parameters) args.push_back(sample(p.type, first, object));
  return args;
}

class HostSurfaceTest : public test::PluginOnDocument {};

// Each member without a body is swept three times: on a plug-in never initialised, on one
// initialised on a document, and after Terminate. Every call must return Empty, log nothing, leave
// the by-reference arguments as passed and never touch the tripwire object.
TEST_P(HostSurfaceTest, MembersWithoutBehaviourTouchNothingAtAnyTime) {
  auto tripwire = std::make_shared<Tripwire>();

  auto callEveryEmptyMember = [&](const char* phase) {
    SCOPED_TRACE(phase);
    // The log size is taken inside the sweep, so lines written by open() or Terminate before it do
    // not count.
    const size_t logLines = log->lines.size();
    int called = 0;
    for (const PluginTable& table : hostInterfaces()) {
      for (const auto& entry : table.entries()) {
        // Entries with a body are skipped; only members without behaviour are called.
        if (entry.body) continue;
        // The name under which the host reaches the entry is the one passed to call, so lookup by
        // name is exercised too.
        const std::string name = table.reachedAs(entry);
        SCOPED_TRACE(name);
        for (bool first : {true, false}) {
          std::vector<Variant> args = argumentsFor(entry.member, first, tripwire);
          // call takes the arguments by reference, so a copy from before the call is what any
          // write would be compared against.
          const std::vector<Variant> passed = args;
          EXPECT_TRUE(plugin->call(name, args).isEmpty());
          EXPECT_EQ(args, passed);
        }
        // One argument more than declared must raise 450 and still leave every argument as it was.
        std::vector<Variant> tooMany = argumentsFor(entry.member, true, tripwire);
        tooMany.emplace_back(int16_t{1});
        const std::vector<Variant> passed = tooMany;
        EXPECT_EQ(errorOf([&] { plugin->call(name, tooMany); }), 450);
        EXPECT_EQ(tooMany, passed);
        ++called;
      }
    }
    // One count per member entry without a body across all host interfaces. Adding such an entry,
    // or giving one a body, changes this total.
    EXPECT_EQ(called, 77);
    EXPECT_EQ(log->lines.size(), logLines) << "nothing is logged";
  };

  plugin = std::make_shared<CLSWM_PLUGINREGDOC>();
  callEveryEmptyMember("before Initialize");
  // open() creates a fresh plug-in initialised on the document and clears the log, so this phase
  // runs on a new object.
  open("1000001");
  callEveryEmptyMember("while active");
  EXPECT_TRUE(pickingOrders().empty());
  plugin->ICLSMG_REGDOCVERT_Terminate();
  callEveryEmptyMember("after Terminate");
  // A count of 1 means only the test's own pointer remains. The argument vectors are gone by now,
  // and neither the plug-in nor anything it created still holds the object.
  EXPECT_EQ(tripwire.use_count(), 1) << "no argument is kept";
}

TEST_P(HostSurfaceTest, EventsHandBackWhatTheHostPassed) {
  plugin = std::make_shared<CLSWM_PLUGINREGDOC>();
  // Both values of the flag pass through two events on an uninitialised plug-in and must come back
  // unchanged.
  for (bool cancel : {true, false}) {
    std::vector<Variant> value{Variant(cancel)};
    plugin->call("ICLSMG_REGDOCVERT_UIBeforeUpdateDocument", value);
    plugin->call("ICLSMG_REGDOCVERT_ControllaDati", value);
    EXPECT_EQ(value[0], Variant(cancel));
  }
  std::vector<Variant> lookup{Variant::nothing(), Variant::nothing(), Variant(false),   Variant("SELECT 1"),
                              Variant("A;B"),     Variant("Articoli"), Variant("DSN=x")};
  const std::vector<Variant> passed = lookup;
  plugin->call("ICLSMG_REGDOCVERT2_ControlEventStartLookup", lookup);
  EXPECT_EQ(lookup, passed);
}

TEST_P(HostSurfaceTest, ComponentInternalMembersAreNotReachableByName) {
  open("1000001");
  std::vector<Variant> none;
  for (const char* name : {"RegDocObject", "InitializePlugIn", "SendDocumentToWMS", "InvioDocumentoWMS",
                           "CheckAnnullamentoProcesso", "AnnullamentoProcesso"}) {
    SCOPED_TRACE(name);
    // The C++ members with these names exist, but reading, writing or calling them by name raises
    // kMemberNotSupported.
    EXPECT_EQ(errorOf([&] { plugin->get(name); }), automation::err::kMemberNotSupported);
    EXPECT_EQ(errorOf([&] { plugin->put(name, Variant::nothing()); }), automation::err::kMemberNotSupported);
    EXPECT_EQ(errorOf([&] { plugin->call(name, none); }), automation::err::kMemberNotSupported);
  }
  // The put of Nothing above did not reach the member, so the fixture's RegDoc is still the one
  // held.
  EXPECT_EQ(plugin->RegDocObject(), regDoc) << "the host's RegDoc was left alone";
}

TEST_P(HostSurfaceTest, ConstantAnswersByName) {
  plugin = std::make_shared<CLSWM_PLUGINREGDOC>();
  std::vector<Variant> none;
  EXPECT_EQ(plugin->get("ICLSMG_REGDOCVERT_IndPlugInStd"), Variant(int16_t{0}));
  // The lower-case spelling shows that lookup by name ignores case. IndPlugInStd answers both as a
  // property and as a method.
  EXPECT_EQ(plugin->call("iclsmg_regdocvert_indpluginstd", none), Variant(int16_t{0}));
  for (const char* name : {"ICLSMG_REGDOCVERT_GetGestDocTestaVert", "ICLSMG_REGDOCVERT_GetGestDocCorpoVert",
                           "ICLSMG_REGDOCVERT_GetGestDocTotaliVert"}) {
    SCOPED_TRACE(name);
    std::vector<Variant> args{Variant(int32_t{1}), Variant("DDT")};
    EXPECT_EQ(plugin->call(name, args), Variant(false));
    // These members answer False when called with their two arguments, but reading them as
    // properties raises 450.
    EXPECT_EQ(errorOf([&] { plugin->get(name); }), 450);
  }
  EXPECT_EQ(plugin->get("Gcls_Log"), Variant(com::ObjectPtr(log)));
}

TEST_P(HostSurfaceTest, ByNameTheHostDrivesThePlugInAndGetsItsVariablesBack) {
  // Replaces the fixture's RegDoc with a recording one on document 1000001 whose wmsSent flag is
  // set.
  regDoc = std::make_shared<test::RecordingRegDoc>(connection, 1, "1000001");
  regDoc->wmsSent = true;
  plugin = std::make_shared<CLSWM_PLUGINREGDOC>();
  std::vector<Variant> init{Variant(db->connectionString()),
                            Variant(com::ObjectPtr(db->connect())),
                            Variant(com::ObjectPtr(regDoc)),
                            Variant(com::makeBag({})),
                            Variant(com::makeBag({{"CompanyCode", Variant("1")}})),
                            Variant(int16_t{0})};
  EXPECT_EQ(plugin->call("ICLSMG_REGDOCVERT_Initialize", init), Variant(true));
  // The third by-reference argument still holds the same RegDoc after Initialize.
  EXPECT_EQ(init[2], Variant(com::ObjectPtr(regDoc)));

  test::DocumentForm form;
  std::vector<Variant> open{Variant(form.object()), Variant(int16_t{1})};
  plugin->call("ICLSMG_REGDOCVERT2_OpenForm", open);
  EXPECT_EQ(form.menuCalls, (std::vector<test::DocumentForm::MenuCall>{{"InvioWMS", false}}));

  std::vector<Variant> click{Variant(form.object()), Variant(int16_t{1}), Variant::nothing(),
                             Variant(int16_t{2}),    Variant("Stampa"),   Variant("Stampa documento")};
  const std::vector<Variant> clicked = click;
  plugin->call("ICLSMG_REGDOCVERT2_FunzGenMenuItemClick", click);
  EXPECT_EQ(click, clicked);

  // Refused: the flag, the sender and the message come back; the operation
  // type is the host's and is never written.
  std::vector<Variant> validate{Variant(true), Variant(""), Variant(""), Variant(int32_t{1})};
  plugin->call("ICLSMG_REGDOCVERT3_ValidateUptIns", validate);
  EXPECT_EQ(validate, (std::vector<Variant>{Variant(false), Variant("Plugin integrazione con WMS Solvera"),
                                            Variant("Non è possibile registrare il documento contenente depositi "
                                                    "configurati per il WMS che movimentano la giacenza attuale."),
                                            Variant(int32_t{1})}));
  // With flag False and operation 2, only the flag is written: it becomes True, while the sender
  // and the message keep the host's text. The operation keeps its own 16-bit type, as the 32-bit
  // one did above.
  std::vector<Variant> modify{Variant(false), Variant("s"), Variant("m"), Variant(int16_t{2})};
  plugin->call("ICLSMG_REGDOCVERT3_ValidateUptIns", modify);
  EXPECT_EQ(modify, (std::vector<Variant>{Variant(true), Variant("s"), Variant("m"), Variant(int16_t{2})}));

  std::vector<Variant> none;
  plugin->call("ICLSMG_REGDOCVERT_Terminate", none);
  // Terminate by name drops the RegDoc, just as the direct call does.
  EXPECT_EQ(plugin->RegDocObject(), nullptr);
}

TEST_P(HostSurfaceTest, FailuresByNameLeaveTheHostsVariables) {
  plugin = std::make_shared<CLSWM_PLUGINREGDOC>();
  std::vector<Variant> validate{Variant(false), Variant("s"), Variant("m"), Variant(int16_t{1})};
  const std::vector<Variant> passed = validate;
  // A plug-in never initialised raises kObjectNotSet, and the host's four variables stay as
  // passed.
  EXPECT_EQ(errorOf([&] { plugin->call("ICLSMG_REGDOCVERT3_ValidateUptIns", validate); }),
            automation::err::kObjectNotSet);
  EXPECT_EQ(validate, passed);
  std::vector<Variant> wrongForm{Variant("not a form"), Variant(int16_t{1})};
  EXPECT_EQ(errorOf([&] { plugin->call("ICLSMG_REGDOCVERT2_OpenForm", wrongForm); }), automation::err::kTypeMismatch);
  std::vector<Variant> three{Variant(false), Variant("s"), Variant("m")};
  // Three arguments where four are declared raise 450.
  EXPECT_EQ(errorOf([&] { plugin->call("ICLSMG_REGDOCVERT3_ValidateUptIns", three); }), 450);
}

// Each test runs once per engine from allEngines, with engineName naming the instance.
INSTANTIATE_TEST_SUITE_P(Engines, HostSurfaceTest, test::allEngines(), test::engineName);

}  // namespace
}  // namespace kora::plugin
