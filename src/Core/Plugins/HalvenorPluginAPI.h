#pragma once

#include <array>
#include <string_view>

// The script-callable methods of the host object `halvenor`, in their fixed order. The host
// object offers exactly these names; plug-ins test for a method by name, so the list only ever
// grows along with `version`.
namespace HalvenorPluginAPI {

inline constexpr int version = 12;

inline constexpr std::array<std::string_view, 77> methods = {
    "apiVersion", "addCommand", "addContextMenuItem", "addPanel", "addPreview", "measureText",
    "refreshPanels", "log", "openPluginSettings", "openURL", "openFile", "openVirtual", "openDiff",
    "folderRoot", "workspaceFolders", "canRunInTerminal", "runInTerminal", "canRunQuery", "runQuery",
    "importWebPage", "fetch", "canReachNetwork", "hasSecret", "setSecret", "clearSecret",
    "repoIsAvailable", "repoSelectFolder", "repoSelectedFolder", "repoRoot", "repoHead", "repoLog",
    "repoFiles", "repoShow", "repoLogAsync", "repoFilesAsync", "repoShowAsync", "repoTracking",
    "repoBranches", "repoRemotes", "repoDiffAsync", "repoCanWrite", "repoStageAsync",
    "repoUnstageAsync", "repoCommitAsync", "repoFetchAsync", "repoPullAsync", "repoPushAsync",
    "repoSwitchAsync", "repoCreateBranchAsync", "repoDiscardAsync", "repoAddRemoteAsync",
    "repoSetRemoteURLAsync", "repoRemoveRemoteAsync", "fileName", "filePath", "language",
    "isReadOnly", "text", "length", "lineCount", "line", "getRange", "selection", "selectionRange",
    "caretLine", "setSelection", "replaceSelection", "replaceRange", "setText", "insert", "storeGet",
    "storeSet", "storeRemove", "storeKeys", "copyToClipboard", "exportFile", "chooseFolder",
};

} // namespace HalvenorPluginAPI
