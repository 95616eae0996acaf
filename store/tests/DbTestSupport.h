/*
 * Gives database tests a temporary folder, a prepared Firebird root and short helpers that report
 * a failed statement with the server's text. SetUp prepares Firebird and only names the database
 * path; a test calls CreateDb before Exec, Select or the name helpers. The two recorders take the
 * place of the module's user interface and progress window and keep what they receive for later
 * checks.
 */
#pragma once
// A fresh prefix with the suite's Firebird root and an empty database file
// for one test.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/testsupport/TempPrefix.h"
#include "store/FbClient.h"
#include "store/FbEnvironment.h"
#include "store/Q7TDataModule.h"

namespace hx::testing {

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(fb::PrepareFirebird(&error)) << error;
    dbPath = prefix.path() + "/bathymetry.fdb";
  }

  // Creates the database file and returns an attachment to it.
  void CreateDb(fb::Attachment& att, const std::string& path) {
    // A failed ASSERT_TRUE leaves only this helper; the calling test goes on with the failure
    // recorded.
    att.SetPath(path);
    fb::Result r = att.Create();
    ASSERT_TRUE(r) << r.error;
  }

  // Runs each statement in its own committed transaction.
  static void Exec(fb::Attachment& att, const std::vector<std::string>& sql) {
    for (const auto& s : sql) {
      // Committing after each statement lets a later one use what an earlier one made, such as an
      // insert after its create table.
      fb::Transaction t(att);
      fb::Result r = t.Execute(s);
      ASSERT_TRUE(r) << s << "\n" << r.error;
      r = t.Commit();
      ASSERT_TRUE(r) << s << "\n" << r.error;
    }
  }

  // The rows are gathered in rs before the commit, so the caller can use them after the
  // transaction has ended.
  static std::vector<fb::Row> Select(fb::Attachment& att, const std::string& sql, const fb::Params& p = {}) {
    fb::Transaction t(att);
    fb::RowSet rs;
    fb::Result r = t.Execute(sql, p, &rs);
    EXPECT_TRUE(r) << sql << "\n" << r.error;
    t.Commit();
    return rs.rows;
  }

  static std::set<std::string> Names(fb::Attachment& att, const std::string& sql) {
    std::set<std::string> s;
    for (const auto& row : Select(att, sql)) s.insert(row[0].AsString());
    return s;
  }

  static std::set<std::string> Tables(fb::Attachment& att) {
    std::vector<std::string> v;
    EXPECT_TRUE(att.UserTables(v));
    return {v.begin(), v.end()};
  }
  // The coalesce counts a null system flag as 0, so such objects are listed as user objects too.
  static std::set<std::string> Generators(fb::Attachment& att) {
    return Names(att, "select rdb$generator_name from rdb$generators where coalesce(rdb$system_flag,0) = 0");
  }
  static std::set<std::string> Triggers(fb::Attachment& att) {
    return Names(att, "select rdb$trigger_name from rdb$triggers where coalesce(rdb$system_flag,0) = 0");
  }
  static std::set<std::string> Procedures(fb::Attachment& att) {
    return Names(att, "select rdb$procedure_name from rdb$procedures where coalesce(rdb$system_flag,0) = 0");
  }

  TempPrefix prefix;
  std::string dbPath;
};

// Records what the module shows.
class RecordingUi : public IDbModuleUi {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void Beep() override { ++beeps; }
  std::vector<std::string> messages;
  int beeps = 0;
};

class RecordingProgress : public IProgressWindow {
 public:
  void Post(int message, int wParam, int lParam) override { posts.push_back({message, wParam, lParam}); }
  struct Post3 {
    int message, wParam, lParam;
  };
  std::vector<Post3> posts;
};

}  // namespace hx::testing
