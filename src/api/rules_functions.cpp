// The group "LuaRules": single rules and rules files.

#include "api/script_groups.h"
#include "api/typed_object.h"
#include "logic/rule.h"
#include "script/conversion.h"

namespace kestrune {
namespace {

Rules* RulesArgument(ScriptCall& call) {
    return Handle<Rules>(call.Resource(1, FindTypeOrBlank<Rules>(), "rules")).GetObject();
}

// RuleExecute(rule): the rule's actions when its conditions hold, else its else-actions
int RuleExecute(ScriptCall& call) {
    if (Rule* rule = ScriptObjectAs<Rule>(call.GetState(), 1)) rule->Execute();
    return call.Return();
}

// RuleTestCondition(rule) -> whether the conditions hold; true without a rule
int RuleTestCondition(ScriptCall& call) {
    Rule* rule = ScriptObjectAs<Rule>(call.GetState(), 1);
    return call.Return(!rule || rule->EvaluateConditions());
}

// RulePerformActions(rule): the actions without the test; an inactive rule does nothing.
int RulePerformActions(ScriptCall& call) {
    if (Rule* rule = ScriptObjectAs<Rule>(call.GetState(), 1)) rule->PerformActions();
    return call.Return();
}

// RulesSetActive(rules, on)
int RulesSetActive(ScriptCall& call) {
    Rules* rules = RulesArgument(call);
    const bool active = call.Bool(2);
    if (rules) rules->SetActive(active);
    return call.Return();
}

// RulesExecute(rules): executes every rule of the set in name order, active or not
int RulesExecute(ScriptCall& call) {
    if (Rules* rules = RulesArgument(call)) rules->ExecuteAll();
    return call.Return();
}

ScriptFunctionEntry gFunctions[] = {
    {"RuleExecute", Bind<RuleExecute>},
    {"RuleTestCondition", Bind<RuleTestCondition>},
    {"RulePerformActions", Bind<RulePerformActions>},
    {"RulesSetActive", Bind<RulesSetActive>},
    {"RulesExecute", Bind<RulesExecute>},
};

}  // namespace

ScriptFunctionGroup gLuaRules{"LuaRules", gFunctions};

}  // namespace kestrune
