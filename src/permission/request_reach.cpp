#include "permission/request_reach.hpp"

#include <algorithm>
#include <array>

namespace vornix {

namespace {

constexpr auto read = RequestReach::read;
constexpr auto sensitive = RequestReach::sensitive_read;
constexpr auto show = RequestReach::show;
constexpr auto beyond = RequestReach::beyond_the_show;

// Sorted by type (checked below). Where a request could go either way, the reason is given.
constexpr std::array requests = std::to_array<KnownRequest>({
    {"BroadcastCustomEvent", beyond},  // speaks to the user's other WebSocket clients
    {"CallVendorRequest", beyond},
    {"CreateInput", beyond},  // an input can show any local file or capture the screen
    {"CreateProfile", beyond},
    {"CreateRecordChapter", show},
    {"CreateScene", show},
    {"CreateSceneCollection", beyond},
    {"CreateSceneItem", show},  // places an existing source
    {"CreateSourceFilter", beyond},  // a filter's settings can name local files
    {"DuplicateSceneItem", show},
    {"GetCurrentPreviewScene", read},
    {"GetCurrentProgramScene", read},
    {"GetCurrentSceneTransition", read},
    {"GetCurrentSceneTransitionCursor", read},
    {"GetGroupList", read},
    {"GetGroupSceneItemList", read},
    {"GetHotkeyList", read},
    {"GetInputAudioBalance", read},
    {"GetInputAudioMonitorType", read},
    {"GetInputAudioSyncOffset", read},
    {"GetInputAudioTracks", read},
    {"GetInputDefaultSettings", read},
    {"GetInputDeinterlaceFieldOrder", read},
    {"GetInputDeinterlaceMode", read},
    {"GetInputKindList", read},
    {"GetInputList", read},
    {"GetInputMute", read},
    {"GetInputPropertiesListPropertyItems", sensitive},  // a window capture's list names every window on the desktop
    {"GetInputSettings", sensitive},  // addresses with tokens, camera passwords, local paths
    {"GetInputVolume", read},
    {"GetLastReplayBufferReplay", read},
    {"GetMediaInputStatus", read},
    {"GetMonitorList", read},
    {"GetOutputList", read},
    {"GetOutputSettings", sensitive},  // an output's own server, key and paths
    {"GetOutputStatus", read},
    {"GetPersistentData", sensitive},  // whatever other clients and plugins keep there
    {"GetProfileList", read},
    {"GetProfileParameter", sensitive},  // the profile holds the stream's server and key
    {"GetRecordDirectory", read},
    {"GetRecordStatus", read},
    {"GetReplayBufferStatus", read},
    {"GetSceneCollectionList", read},
    {"GetSceneItemBlendMode", read},
    {"GetSceneItemEnabled", read},
    {"GetSceneItemId", read},
    {"GetSceneItemIndex", read},
    {"GetSceneItemList", read},
    {"GetSceneItemLocked", read},
    {"GetSceneItemPrivateSettings", sensitive},  // as GetPersistentData
    {"GetSceneItemSource", read},
    {"GetSceneItemTransform", read},
    {"GetSceneList", read},
    {"GetSceneSceneTransitionOverride", read},
    {"GetSceneTransitionList", read},
    {"GetSourceActive", read},
    {"GetSourceFilter", read},
    {"GetSourceFilterDefaultSettings", read},
    {"GetSourceFilterKindList", read},
    {"GetSourceFilterList", read},
    {"GetSourcePrivateSettings", sensitive},  // as GetPersistentData
    {"GetSourceScreenshot", beyond},  // an image of what the screen or a camera shows
    {"GetSpecialInputs", read},
    {"GetStats", read},
    {"GetStreamServiceSettings", sensitive},  // the stream key, and the server's user and password
    {"GetStreamStatus", read},
    {"GetStudioModeEnabled", read},
    {"GetTransitionKindList", read},
    {"GetVersion", read},
    {"GetVideoSettings", read},
    {"GetVirtualCamStatus", read},
    {"OffsetMediaInputCursor", show},
    {"OpenInputFiltersDialog", beyond},  // windows on the user's desktop
    {"OpenInputInteractDialog", beyond},
    {"OpenInputPropertiesDialog", beyond},
    {"OpenSourceProjector", beyond},
    {"OpenVideoMixProjector", beyond},
    {"PauseRecord", show},
    {"PressInputPropertiesButton", beyond},  // a button runs whatever its source does, like a hotkey
    {"RemoveInput", beyond},  // gone with its settings, which only full control may give an input
    {"RemoveProfile", beyond},
    {"RemoveScene", beyond},  // takes the sources only it holds with it
    {"RemoveSceneItem", show},
    {"RemoveSourceFilter", beyond},  // as RemoveInput
    {"ResumeRecord", show},
    {"SaveReplayBuffer", show},  // into the recording folder the user chose
    {"SaveSourceScreenshot", beyond},  // writes a file wherever it is told
    {"SendStreamCaption", show},
    {"SetCurrentPreviewScene", show},
    {"SetCurrentProfile", beyond},
    {"SetCurrentProgramScene", show},
    {"SetCurrentSceneCollection", beyond},
    {"SetCurrentSceneTransition", show},
    {"SetCurrentSceneTransitionDuration", show},
    {"SetCurrentSceneTransitionSettings", beyond},  // a stinger's settings name a local file
    {"SetInputAudioBalance", show},
    {"SetInputAudioMonitorType", show},
    {"SetInputAudioSyncOffset", show},
    {"SetInputAudioTracks", show},
    {"SetInputDeinterlaceFieldOrder", show},
    {"SetInputDeinterlaceMode", show},
    {"SetInputMute", show},
    {"SetInputName", show},
    {"SetInputSettings", beyond},  // can point an input at any local file or the screen
    {"SetInputVolume", show},
    {"SetMediaInputCursor", show},
    {"SetOutputSettings", beyond},  // an output's settings include where it writes
    {"SetPersistentData", beyond},
    {"SetProfileParameter", beyond},
    {"SetRecordDirectory", beyond},
    {"SetSceneItemBlendMode", show},
    {"SetSceneItemEnabled", show},
    {"SetSceneItemIndex", show},
    {"SetSceneItemLocked", show},
    {"SetSceneItemPrivateSettings", beyond},  // what plugins keep and act on
    {"SetSceneItemTransform", show},
    {"SetSceneName", show},
    {"SetSceneSceneTransitionOverride", show},
    {"SetSourceFilterEnabled", show},
    {"SetSourceFilterIndex", show},
    {"SetSourceFilterName", show},
    {"SetSourceFilterSettings", beyond},  // as CreateSourceFilter
    {"SetSourcePrivateSettings", beyond},  // as SetSceneItemPrivateSettings
    {"SetStreamServiceSettings", beyond},  // sends the stream somewhere else
    {"SetStudioModeEnabled", show},
    {"SetTBarPosition", show},
    {"SetVideoSettings", beyond},
    {"Sleep", read},  // waits, within a batch; changes nothing
    {"SplitRecordFile", show},  // a new file of the recording, in its folder
    {"StartOutput", beyond},  // any output, such as one writing a file of its own
    {"StartRecord", show},
    {"StartReplayBuffer", show},
    {"StartStream", show},
    {"StartVirtualCam", beyond},  // hands the picture to other programs on the machine
    {"StopOutput", beyond},
    {"StopRecord", show},
    {"StopReplayBuffer", show},
    {"StopStream", show},
    {"StopVirtualCam", beyond},
    {"ToggleInputMute", show},
    {"ToggleOutput", beyond},
    {"ToggleRecord", show},
    {"ToggleRecordPause", show},
    {"ToggleReplayBuffer", show},
    {"ToggleStream", show},
    {"ToggleVirtualCam", beyond},
    {"TriggerHotkeyByKeySequence", beyond},
    {"TriggerHotkeyByName", beyond},
    {"TriggerMediaInputAction", show},
    {"TriggerStudioModeTransition", show},
});

constexpr bool sorted_and_unique() {
  return std::adjacent_find(requests.begin(), requests.end(), [](const KnownRequest& a, const KnownRequest& b) {
           return a.type >= b.type;
         }) == requests.end();
}
static_assert(sorted_and_unique(), "the table is searched by halves");

}  // namespace

std::span<const KnownRequest> known_requests() { return requests; }

std::optional<KnownRequest> known_request(std::string_view request_type) {
  const auto found = std::lower_bound(requests.begin(), requests.end(), request_type,
                                      [](const KnownRequest& known, std::string_view type) { return known.type < type; });
  if (found == requests.end() || found->type != request_type) return std::nullopt;
  return *found;
}

std::optional<RequestReach> request_reach(std::string_view request_type) {
  const auto known = known_request(request_type);
  if (!known) return std::nullopt;
  return known->reach;
}

}  // namespace vornix
