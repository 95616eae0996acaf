/*
 * Makes a database in two steps: a plain attachment creates the file, then the data module
 * connects to it and CheckVersion brings up the schema. Success needs both the expected version
 * and silence: messages meant for the user are collected, and a single one makes the call fail
 * with that text.
 */
#include "store/DatabaseTemplate.h"

#include <filesystem>

#include "store/FbClient.h"
#include "store/Q7TDataModule.h"

namespace hx::store {
namespace {

class CollectingUi : public IDbModuleUi {
 public:
  void ShowMessage(const std::string& text) override {
    if (!messages.empty()) messages += "\n";
    messages += text;
  }
  std::string messages;
};

}  // namespace

bool CreateEmptyDatabase(const std::string& path, const std::string& password, std::string* error) {
  std::string host, file;
  fb::SplitDatabasePath(path, host, file);
  std::error_code ec;
  // Checked only for a path without a host. The error_code form keeps a failing lookup from
  // throwing.
  if (host.empty() && std::filesystem::exists(file, ec)) {
    if (error) *error = "file exists: " + file;
    return false;
  }
  {
    fb::Attachment att;
    att.SetPath(path);
    fb::ConnectOptions o;
    o.password = password;
    att.SetOptions(o);
    fb::Result r = att.Create();
    if (!r) {
      if (error) *error = r.error;
      return false;
    }
  }
  CollectingUi ui;
  // dm is given a pointer to ui, so ui is declared first and outlives it.
  TQ7TDataModule dm(&ui);
  dm.SetDatabaseName(path);
  if (!dm.Connect(password)) {
    if (error) *error = dm.LastError;
    return false;
  }
  dm.CheckVersion();
  DatabaseCounts c = dm.GetDatabaseCounts();
  dm.Disconnect();
  if (c.Version != TQ7TDataModule::kSchemaVersion || !ui.messages.empty()) {
    if (error) *error = ui.messages.empty() ? "schema not complete" : ui.messages;
    return false;
  }
  return true;
}

}  // namespace hx::store
