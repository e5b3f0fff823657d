#include "advisor/server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "advisor/loose_json.h"
#include "sysaccess/text_util.h"
#include "testing/temp_dir.h"
#include "transport/http_client.h"

namespace vantrel {
namespace {

void write(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(ServerUrl, SettingsFileTable) {
  test::TempDir tmp;
  const auto file = tmp.data() / "settings.json";
  EXPECT_EQ(server_url(), DEFAULT_SERVER);  // no file
  struct Case {
    std::string text;
    std::string url;
  };
  const std::vector<Case> cases = {
      {R"({"LicServer": "https://lic.example.com"})", "https://lic.example.com"},
      {R"({"LicServer": "https://lic.example.com///", "Other": 1})", "https://lic.example.com"},
      {R"({"LicServer": "http://plain.example.com/"})", "http://plain.example.com"},
      {R"({"LicServer": ""})", DEFAULT_SERVER},
      {R"({"LicServer": "///"})", DEFAULT_SERVER},
      {R"({"LicServer": null})", DEFAULT_SERVER},
      {R"({"LicServer": 0})", DEFAULT_SERVER},
      {R"({"Other": "https://x"})", DEFAULT_SERVER},
      {R"(not json)", DEFAULT_SERVER},
      {"\xEF\xBB\xBF{\"LicServer\": \"https://bom.example.com\"}", DEFAULT_SERVER},
      {R"(["https://list.example.com"])", DEFAULT_SERVER},
      {"", DEFAULT_SERVER},
      {R"({"LicServer": 5})", "5"},
  };
  for (const auto& c : cases) {
    write(file, c.text);
    EXPECT_EQ(server_url(), c.url) << c.text;
  }
  std::string def = DEFAULT_SERVER;
  EXPECT_EQ(def.rfind("https://", 0), 0u);
  EXPECT_NE(def.back(), '/');
}

// Only the real PC's server client asks for the server, so the settings
// come from the real PC's folder; on Windows the simulated PC's folder, in
// the user's own temporary folder, is no place to take a server from. Off
// Windows the one data folder lies in the shared temporary folder, and a
// settings file that is a link (planted to send the questions elsewhere, or
// to read a file of the user's) counts as none.
TEST(ServerUrl, TheSettingsComeFromTheRealPcsOwnFile) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  write(tmp.data() / "settings.json", R"({"LicServer": "https://simulated.example.com"})");
  // The same file off Windows.
  write(tmp.real_data() / "settings.json", R"({"LicServer": "https://real.example.com"})");
  EXPECT_EQ(server_url(), "https://real.example.com");
#ifndef _WIN32
  const auto planted = tmp.path() / "planted.json";
  write(planted, R"({"LicServer": "https://planted.example.com"})");
  std::filesystem::remove(tmp.data() / "settings.json");
  std::filesystem::create_symlink(planted, tmp.data() / "settings.json");
  EXPECT_EQ(server_url(), DEFAULT_SERVER);
#endif
}

// The settings file is read afresh for every request: a hand-made one of a
// megabyte costs about as little as a small one, and one past the reader's
// bound counts as no JSON.
TEST(ServerUrl, LargeSettingsFileIsReadQuickly) {
  test::TempDir tmp;
  const auto file = tmp.data() / "settings.json";
  std::string keys;
  for (int i = 0; i < 80000; ++i) keys += "\"Key" + std::to_string(i) + "\": 0, ";
  write(file, "{" + keys + R"("LicServer": "https://lic.example.com"})");
  ASSERT_GT(std::filesystem::file_size(file), 1000000u);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(server_url(), "https://lic.example.com");
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);

  write(file, R"({"LicServer": "https://lic.example.com", "pad": ")" +
                  std::string(JSON_MAX_BYTES, ' ') + "\"}");
  EXPECT_EQ(server_url(), DEFAULT_SERVER);
}

struct Call {
  std::string url;
  std::optional<Json> body;
  double timeout;
};

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override { set_server("https://lic.example.com/"); }
  void set_server(const std::string& url) {
    write(tmp.data() / "settings.json", Json::object({{"LicServer", url}}).dump());
  }
  ServerClient client(Json answer) {
    return ServerClient(
        [this, answer](const std::string& url, const std::optional<Json>& body, double timeout) {
          calls.push_back({url, body, timeout});
          if (answer.is_string() && answer.get<std::string>().rfind("throw:", 0) == 0) {
            throw ServerError(answer.get<std::string>().substr(6));
          }
          return answer;
        },
        "tok-123");
  }
  std::string chat_error(Json answer) {
    try {
      client(std::move(answer)).ai_chat(Json::array());
    } catch (const ServerError& e) {
      return e.what();
    }
    return "<no error>";
  }

  test::TempDir tmp;
  std::vector<Call> calls;
};

TEST_F(ClientTest, ChatRequestGoesToTheRelayWithItsMembersInOrder) {
  Json msgs = Json::parse(R"([{"role":"system","content":"s"},{"role":"user","content":"u"}])");
  EXPECT_EQ(client(Json::parse(R"({"ok": true, "content": "  {\"a\": 1}\n"})")).ai_chat(msgs),
            R"({"a": 1})");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].url, "https://lic.example.com/api/v1/ai/chat");
  EXPECT_EQ(calls[0].timeout, 300);
  ASSERT_TRUE(calls[0].body);
  EXPECT_EQ(dump_json(*calls[0].body),
            R"({"messages":[{"role":"system","content":"s"},{"role":"user","content":"u"}],)"
            R"("temperature":0.2,"token":"tok-123"})");
}

TEST_F(ClientTest, AnswerTable) {
  const std::string na = "Zephyl Chat is not available right now - try again later.";
  const std::string empty = "Zephyl Chat sent back an empty answer.";
  struct Case {
    std::string answer;
    std::string result;  // the reply, or "!" + the error
  };
  const std::vector<Case> cases = {
      {R"({"ok": true, "content": "hello"})", "hello"},
      {R"({"ok": 1, "content": "one"})", "one"},
      {R"({"ok": false, "message": "Your licence has expired."})", "!Your licence has expired."},
      // The server's message as sent, line breaks and tabs included; other
      // controls cannot reach the console or the window.
      {R"({"ok": false, "message": "Quota used up.\nTry tomorrow."})",
       "!Quota used up.\nTry tomorrow."},
      {R"({"ok": false, "message": "bad\u001b[2J\r\nline\tend\rx"})", "!bad [2J\r\nline\tend x"},
      {R"({"ok": false})", "!" + na},
      {R"({"ok": false, "message": ""})", "!" + na},
      {R"({"message": "no ok member"})", "!no ok member"},
      {R"([1, 2])", "!" + na},
      {R"("text")", "!" + na},
      {R"({"ok": true, "content": "<think>hmm\n{not this}</think>\n{\"picks\": []}"})",
       R"({"picks": []})"},
      {R"({"ok": true, "content": "<think>a</think>x<think>b</think>y"})", "xy"},
      {R"({"ok": true, "content": "<think>never closed"})", "<think>never closed"},
      {R"({"ok": true, "content": " \n\t "})", "!" + empty},
      {R"({"ok": true})", "!" + empty},
      {R"({"ok": true, "content": "<think>only thoughts</think>"})", "!" + empty},
      {R"({"ok": true, "content": 42})", "42"},
  };
  for (const auto& c : cases) {
    Json ans = Json::parse(c.answer);
    if (c.result[0] == '!') {
      EXPECT_EQ(chat_error(ans), c.result.substr(1)) << c.answer;
    } else {
      EXPECT_EQ(client(ans).ai_chat(Json::array()), c.result) << c.answer;
    }
  }
  // A nested answer is read in place and not written out past the limit.
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  EXPECT_EQ(client(Json::parse(R"({"ok": true, "content": )" + deep + "}")).ai_chat(Json::array()),
            "[...]");
  EXPECT_EQ(chat_error(Json::parse(R"({"ok": false, "message": )" + deep + "}")), "[...]");
  // The transport's own errors pass through unchanged.
  EXPECT_EQ(chat_error("throw:Can't reach https://lic.example.com: timed out"),
            "Can't reach https://lic.example.com: timed out");
}

TEST_F(ClientTest, PlainHttpServerIsRefusedBeforeSending) {
  set_server("http://lic.example.com");
  std::string err = chat_error(Json::parse(R"({"ok": true, "content": "x"})"));
  EXPECT_NE(err.find("must start with https://"), std::string::npos) << err;
  EXPECT_TRUE(calls.empty());
  set_server("HTTPS://lic.example.com");
  chat_error(Json::parse(R"({"ok": true, "content": "x"})"));
  EXPECT_TRUE(calls.empty());
}

TEST(DemoClient, SameAsciiReplyForAnyMessages) {
  DemoClient d;
  std::string a = d.ai_chat(Json::array(), 1);
  EXPECT_EQ(a, d.ai_chat(Json::parse(R"([{"role":"user","content":"x"}])")));
  for (unsigned char c : a) EXPECT_LT(c, 0x80);
  Json j = Json::parse(a);
  ASSERT_EQ(j["picks"].size(), 7u);
  EXPECT_EQ(j["picks"][0].dump(), R"({"id":"tel_svc","why":"Stops telemetry uploads running in the background."})");
  EXPECT_EQ(j["picks"][6]["id"], "made_up_tweak");
  EXPECT_NE(a.find(R"("summary": "Desktop with plenty)"), std::string::npos);
  EXPECT_NE(a.find(R"(}, {"id": "game_dvr_off")"), std::string::npos);
}

TEST(RedactUrl, DropsUserAndPassword) {
  EXPECT_EQ(redact_url("https://bob:s3cret@lic.example.com:8443/api/v1"),
            "https://lic.example.com:8443/api/v1");
  EXPECT_EQ(redact_url("https://bob@host"), "https://host");
  EXPECT_EQ(redact_url("https://host/path@x"), "https://host/path@x");
  EXPECT_EQ(redact_url("https://a:b@c@host?q=@"), "https://host?q=@");
  EXPECT_EQ(redact_url("no scheme"), "no scheme");
}

TEST(HttpJson, WithoutHttpsTheMessageSaysSo) {
  if (HTTPS_AVAILABLE) GTEST_SKIP() << "this build has HTTPS";
  try {
    http_json("https://localhost/api/v1/ai/chat", Json::object());
    ADD_FAILURE();
  } catch (const ServerError& e) {
    EXPECT_STREQ(e.what(), "HTTPS is not available in this build.");
  }
}

TEST(HttpJson, AnUnreadableCaBundleIsAFailedRequest) {
  if (!HTTPS_AVAILABLE) GTEST_SKIP() << "this build has no HTTPS";
  // A folder of the bundle's name, as a botched unpacking leaves one; the
  // bundle is read before any connection, so no server is needed.
  test::TempDir tmp;
  const std::filesystem::path folder = tmp.path() / "cacert.pem";
  std::filesystem::create_directories(folder);
  try {
    http_json("https://localhost:1/api/v1/ai/chat", Json::object(), 5, folder);
    ADD_FAILURE() << "no error";
  } catch (const ServerError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Can't reach https://localhost:1: the CA bundle " + path_to_utf8(folder) +
                  " cannot be read");
  }
}

}  // namespace
}  // namespace vantrel

