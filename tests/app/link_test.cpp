#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

std::string commandOutput(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    if (!pipe) return out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe.get()))
        out.append(buf, n);
    return out;
}

} // namespace

// The headless program must start without the window half of the desktop backend: no SDL, no GL
// driver, no font or sound library is loaded for a bot or a test run. Nor the HTTP library and
// its TLS chain: libcurl is opened at the first upload.
TEST(HeadlessProgram, LoadsNoWindowGlSoundOrHttpLibrary) {
    const std::string libraries = commandOutput(std::string("ldd '") + SANDBAG_EXE + "'");
    ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    for (const char* unwanted : {"libSDL2", "libGL", "libEGL", "libX11", "libasound", "libpulse",
                                 "libfreetype", "libcurl", "libssl", "libgnutls"})
        EXPECT_EQ(libraries.find(unwanted), std::string::npos) << unwanted << " in\n" << libraries;
}
