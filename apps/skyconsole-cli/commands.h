#pragma once
// The subcommands of skyconsole-cli. Each loads or checks its file first,
// then connects, drives the station's own core over the session and returns
// an exit status; what it reports goes to standard output, what failed to
// standard error.

#include <span>
#include <string>

#include "apps/skyconsole-cli/board_session.h"
#include "apps/skyconsole-cli/cli_arguments.h"
#include "config/config_file.h"
#include "store/settings_store.h"

namespace sky::cli {

int MissionWrite(BoardSession& session, const std::string& file);
int MissionRead(BoardSession& session, const std::string& out);
// The arguments after "mission survey"; no board is involved.
int MissionSurvey(std::span<const std::string> args);
int ConfigSave(BoardSession& session, const std::string& out, const std::string& data_folder);
int ConfigLoad(BoardSession& session, const std::string& file, bool yes);
int ConfigHistoryList(BoardSession& session, const std::string& data_folder);
int ConfigDiff(const std::string& a, const std::string& b, const std::string& data_folder);
int FlashPut(BoardSession& session, bool voice, const std::string& file, bool verify);
int FlashGet(BoardSession& session, bool voice, const std::string& out);

// Stores the configuration just read in the history of the settings database
// in data_folder; a file that cannot store it is said on standard error.
void RecordSnapshot(BoardSession& session, const std::string& data_folder,
                    const console::TConfigSnapshot& config);

// Opens the settings database at path (the store's own) for commands that
// only read it; false after saying why not. A missing file is not created.
bool OpenExisting(SettingsStore& store, const std::string& path);

// "skyconsole-cli: " and the text, on standard error.
void Complain(const std::string& text);
// The text and a line end, on standard output.
void Say(const std::string& text);
// Connects; on failure says why and gives the exit status, else kDone.
int ConnectOrComplain(BoardSession& session);

}  // namespace sky::cli
