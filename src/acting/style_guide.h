// A style guide ("style"): how agents act on their own. It owns an ordered list of acting palette classes,
// names one of them as its default, and sets the acting values that its classes inherit. Older files hold the
// classes by value and the default by index; reading converts them, with a console line.

#pragma once

#include <memory>
#include <vector>

#include "acting/acting_palette_class.h"

namespace kestrune {

class StyleGuide final : public UID::Generator, public ActingOverridablePropOwner {
public:
    // Set when the classes are stored by pointer, the current form.
    static constexpr std::uint32_t kClassesByPointer = 0x1;
    static constexpr std::string_view kUserPaletteClassName = "__uSeR_pAl_cLaSS___";
    // In the folder of the preferences.
    static constexpr std::string_view kAutoActingPreferencesFile = "prefs_auto_acting.prop";

    // The acting values come from the preferences' defaults when there are preferences.
    StyleGuide();
    StyleGuide(const StyleGuide&) = delete;
    StyleGuide& operator=(const StyleGuide&) = delete;
    ~StyleGuide() override;

    [[nodiscard]] ActingPaletteClass* FindPaletteClassByID(int id) const;
    [[nodiscard]] ActingPaletteClass* GetDefaultPaletteClass() const {
        return FindPaletteClassByID(mDefPaletteClassID);
    }
    // Ignoring case; a main name wins over an alternate name.
    [[nodiscard]] ActingPaletteClass* FindPaletteClassByName(const String& name) const;
    ActingPaletteClass& AddPaletteClass(bool makeDefaultIfFirst);
    bool SetDefaultPaletteClass(int id);
    void RemovePaletteClass(int id);
    ActingPaletteClass& GetUserPaletteClass();
    // The target becomes a copy of this guide; its classes keep their ids.
    void CopyInto(StyleGuide& target) const;

    MetaResult Serialize(MetaStream& stream);
    bool LoadDependantResources() const;

    // The default keys of automatic acting, under "Properties\Preferences\" of the folder, in a file left
    // read-only.
    static bool WriteDefaultAutoActingPreferences(std::string_view folder);
    static void FillDefaultAutoActingPreferences(PropertySet& preferences);

    int mDefPaletteClassID = UID::InvalidID;
    bool mbGeneratesLookAts = true;
    std::vector<std::unique_ptr<ActingPaletteClass>> mPaletteClassPtrs;
    Flags mFlags;
    // The storage of older files: empty, and -1, once read.
    DCArray<ActingPaletteClass> mPaletteClasses;
    int mDefPaletteClassIndex = -1;

private:
    ActingPaletteClass& AddCopyOf(const ActingPaletteClass& source);
};

KESTRUNE_REFLECT(class, StyleGuide);

void RegisterActingTypes();

}  // namespace kestrune
