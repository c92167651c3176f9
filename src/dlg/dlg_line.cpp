#include "dlg/dlg_line.h"

#include "chore/acting_command.h"
#include "meta/describe.h"
#include "meta/typed/containers.h"

namespace kestrune {
namespace {

LanguageResLocal* FindBestLocalOf(const LanguageResProxy& proxy) {
    LocalizeInfo info;
    LanguageRes* line = proxy.GetLanguageRes(&info);
    return line ? line->FindBestLocal(info) : nullptr;
}

}  // namespace

LanguageRes* LanguageResProxy::GetLanguageRes(LocalizeInfo* info) const {
    if (mID == 0) return nullptr;
    LanguageDB* database = nullptr;
    LanguageRes* line = LanguageDB::FindLanguageRes(mID, &database);
    if (line && database && info) *info = database->GetCurrentLocalizeInfo();
    return line;
}

String LanguageResProxy::GetPrefix() const {
    const LanguageResLocal* local = FindBestLocalOf(*this);
    return local ? local->mPrefix : String();
}

String LanguageResProxy::GetText() const {
    const LanguageResLocal* local = FindBestLocalOf(*this);
    return local ? local->mText : String();
}

bool DlgLine::CheckActingCommands(String& report) const {
    return CheckActingCommands(mLangResProxy.GetText(), mLangResProxy.GetPrefix(), report);
}

bool DlgLine::CheckActingCommands(const String& text, const String& speaker, String& report) {
    report = "The following acting commands failed to parse:\n\n";
    int failed = 0;
    Chore::ActingCommandSequence::Context context;
    for (const String::Section& command : text.ExtractBetween(kOpenBrace, kCloseBrace)) {
        if (context.Parse(command.mText, speaker)) continue;
        report += "- " + command.mText + "\n";
        ++failed;
    }
    if (failed == 0) report.clear();
    return failed == 0;
}

DlgLine& DlgLineCollection::AddLine() {
    // A generator that wrapped, or one read from a damaged file, may hand out an id in use: that line stays.
    int id = GetNextID();
    while (mLines.contains(id)) id = GetNextID();
    DlgLine& line = mLines[id];
    line = DlgLine();
    line.miUniqueID = id;
    return line;
}

DlgLine* DlgLineCollection::GetLine(int id) {
    const auto found = mLines.find(id);
    return found == mLines.end() ? nullptr : &found->second;
}

void Describe(TypeBuilder<LanguageResProxy>& type) {
    type.Member("mID", &LanguageResProxy::mID);
}

void Describe(TypeBuilder<DlgLine>& type) {
    type.Base<UID::Owner>("Baseclass_UID::Owner").Member("mLangResProxy", &DlgLine::mLangResProxy);
}

void Describe(TypeBuilder<DlgLineCollection>& type) {
    type.Base<UID::Generator>("Baseclass_UID::Generator").Member("mLines", &DlgLineCollection::mLines);
}

}  // namespace kestrune
