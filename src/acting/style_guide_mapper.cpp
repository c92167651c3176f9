#include "acting/style_guide_mapper.h"

#include "acting/style_guide.h"
#include "core/console.h"
#include "engine/engine_state.h"
#include "meta/describe.h"
#include "resource/handle_types.h"

namespace kestrune {

void Describe(TypeBuilder<StyleGuideMapper>& type) {
    type.Resource("sgm", "Style Guide Mapper").Member("mStyleGuideMap", &StyleGuideMapper::mStyleGuideMap);
}

Handle<StyleGuide> StyleGuideMapper::MapStyleGuide(const Handle<StyleGuide>& guide) {
    const PropertySet* preferences = GameEngine::GetPreferenceSet();
    if (!preferences) return {};
    const String* name = preferences->GetKeyValuePtr<String>(kMapPreferenceKey);
    if (!name) {
        Log("warning: style guide map not specified in prefs\n");
        return {};
    }
    // The mapper is no class that scripts or files hold handles to, so its handle is an untyped one.
    HandleBase handle;
    handle.SetObject(*name, FindType<StyleGuideMapper>());
    const StyleGuideMapper* mapper = handle.As<StyleGuideMapper>();
    if (!mapper) return {};
    const auto found = mapper->mStyleGuideMap.find(guide);
    return found != mapper->mStyleGuideMap.end() ? found->second : Handle<StyleGuide>();
}

}  // namespace kestrune
