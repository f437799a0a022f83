#include <gtest/gtest.h>

#include "platform/http/HttpClient.h"
#include "platform/net/UploadUrlRule.h"

namespace sb {
namespace {

// The rule through this platform's URL parser: what matters is the host the parser finds, so the
// table holds whole URLs, the tricky ones included.
TEST(UploadUrlTest, AllowsHttpsAnywhereAndHttpOnlyToThisMachine) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://collect.example.com/eventv5", true},
        {"HTTPS://collect.example.com:8443/a/eventv5?x=1", true},
        {"http://127.0.0.1:8080/eventv5", true},
        {"http://127.45.6.7/eventv5", true},
        {"http://127.255.255.255:65535/eventv5", true},
        {"http://localhost:9/eventv5", true},
        {"HTTP://LocalHost/eventv5", true},
        {"http://[::1]:8080/eventv5", true},
        {"http://[0:0:0:0:0:0:0:1]/eventv5", true},
        {"http://someone:pw@127.0.0.1/eventv5", true}, // the userinfo is not the host
        {"http://collect.example.com/eventv5", false},
        {"http://10.0.0.1/eventv5", false},
        {"http://128.0.0.1/eventv5", false},
        {"http://126.255.255.255/eventv5", false},
        {"http://[::2]/eventv5", false},
        {"http://[::ffff:10.0.0.1]/eventv5", false},
        {"http://[::ffff:127.0.0.1]/eventv5", false}, // only ::1 is this machine's IPv6 name
        {"http://localhost./eventv5", false},         // goes to the resolver
        {"http://api.localhost/eventv5", false},
        {"http://localhost.example.com/eventv5", false},
        {"http://127.0.0.1.example.com/eventv5", false},
        {"http://localhost@example.com/eventv5", false},
        {"http://127.0.0.1@evil.example/eventv5", false},
        {"http://127.0.0.1:8080@evil.example/eventv5", false},
        {"http://evil.example#@127.0.0.1/eventv5", false},
        {"http://evil.example?@127.0.0.1/eventv5", false},
        {"http://127.0.0.1:99999/eventv5", false}, // not a port
        {"ftp://127.0.0.1/eventv5", false},
        {"ws://localhost/eventv5", false},
        {"file:///etc/passwd", false},
        {"collect.example.com/eventv5", false},
        {"", false},
        {"http://", false},
    };
    for (const auto& c : cases) {
        const UrlCheck check = checkUploadUrl(c.url);
        EXPECT_EQ(check.allowed, c.allowed) << c.url << ": " << check.reason;
        EXPECT_EQ(check.reason.empty(), c.allowed) << c.url;
    }
    const std::string nul("http://127.0.0.1\0.evil.example/", 31);
    EXPECT_FALSE(checkUploadUrl(nul).allowed);
    EXPECT_FALSE(uploadUrlRule("http", std::string_view("127.0.0.1\0x", 11)).allowed);

    // A refusal names the host and leaves out the rest, which may carry a key.
    const UrlCheck refused = checkUploadUrl("http://example.com/x?key=secret");
    EXPECT_NE(refused.reason.find("example.com"), std::string::npos);
    EXPECT_EQ(refused.reason.find("secret"), std::string::npos);
    // The parts as a browser's parser hands them over: the same decisions.
    EXPECT_TRUE(uploadUrlRule("http", "[::1]").allowed);
    EXPECT_FALSE(uploadUrlRule("http", "").allowed);
    EXPECT_FALSE(uploadUrlRule("", "127.0.0.1").allowed);
}

} // namespace
} // namespace sb
