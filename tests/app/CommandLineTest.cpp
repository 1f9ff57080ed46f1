/*
 * Tests the command-line layer as pure functions over strings. commandLineOption finds one
 * switch's value in a space-joined argument string, readStartupSwitches turns that string into the
 * program's flags and post limit, usageText gives the help text, and displayKind decides from the
 * Qt platform and display variables whether a window can be shown. Each test runs a table of rows
 * and names the failing row in its message. The second test also goes through the process-wide
 * argument store, which setCommandLineArguments fills and GetCommandLineOption reads.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include "app/Display.h"

namespace zeft {
namespace {

TEST(GetCommandLineOption, ReadsSwitchesAsTheBbsToolsDo) {
    struct Case {
        const char* arguments;
        const char* name;
        const char* expected;
    };
    // Names match without regard to case, with surrounding spaces and the leading slash optional.
    // A bare switch, or one with an empty or blank value, reads as 1. A name must match a whole
    // switch, so QUIETER is not QUIET. A value runs up to the next space before a slash, even
    // inside quotes, and quotes are otherwise stripped. The first of two repeated switches wins,
    // and text glued in front of the slash hides the switch.
    const Case cases[] = {
        {"", "/Q", ""},
        {"/Q", "/Q", "1"},
        {"/q", "/Q", "1"},
        {"/Quiet", "QUIET", "1"},
        {"/QUIET", " /quiet ", "1"},
        {"/Q=1", "/Q", "1"},
        {"/Q=", "/Q", "1"},
        {"/Q=   ", "/Q", "1"},
        {"/Q=0", "/Q", "0"},
        {"/Q=yes", "/Q", "yes"},
        {"/QUIETER", "/QUIET", ""},
        {"/QUIET", "/Q", ""},
        {"/MP=Abc", "/MP", "Abc"},
        {"/MP = 20", "/MP", ""},
        {"/MP=\"20\"", "/MP", "20"},
        {"/MP=\" 20 \"", "/MP", " 20 "},
        {"/T=a /b", "/T", "a"},
        {"/T=\"a /b\"", "/T", "a"},
        {"/T=a=b", "/T", "a=b"},
        {"Q", "/Q", "1"},
        {"  /AD   /MP=7  ", "/MP", "7"},
        {"/MP=1 /MP=2", "/MP", "1"},
        {"/?", "/?", "1"},
        {"/VER=0", "/VER", "0"},
        {"x/Q", "/Q", ""},
        {"/", "/", ""},
    };
    // Arguments and names are read as Latin-1 and the result is compared as std::string, so a
    // mismatch prints readable text.
    for (const Case& c : cases)
        EXPECT_EQ(commandLineOption(QString::fromLatin1(c.arguments), QString::fromLatin1(c.name))
                      .toStdString(),
                  c.expected)
            << "arguments '" << c.arguments << "', name '" << c.name << "'";
}

TEST(GetCommandLineOption, ReadsTheProgramsArguments) {
    // The store is process-wide: each call replaces the arguments that earlier calls left.
    setCommandLineArguments({"/MP=20", "/Q"});
    EXPECT_EQ(commandLineText(), "/MP=20 /Q");
    EXPECT_EQ(GetCommandLineOption("mp"), "20");
    // Arguments joined by single spaces: a quoted argument with " /" inside is cut there too.
    setCommandLineArguments({"/T=a /b"});
    EXPECT_EQ(GetCommandLineOption("/T"), "a");
    // An empty list leaves no switches, so every lookup gives the empty string.
    setCommandLineArguments({});
    EXPECT_EQ(GetCommandLineOption("/Q"), "");
}

TEST(StartupSwitches, FollowTheSwitchTable) {
    struct Case {
        const char* arguments;
        bool help, version, quiet, altDate;
        // Expected post limit. It is 50 when no post switch is found; otherwise the leading number
        // of the value is rounded half to even and clamped to 1 through 100. For example, 2.5
        // gives 2, 3.5 gives 4, 0.5 rounds to 0 and is clamped up to 1, and abc has no number and
        // gives 1.
        int maxPosts;
    };
    // Help and version count whenever their switch is present, so /VER=0 still asks for the
    // version; quiet and altDate only for the value 1, so /Q=yes and /AD=2 are off. /MAXPOSTS wins
    // over /MP: in /MP=10 /MAXPOSTS= the long switch has an empty value, reads as 1, and gives 1.
    // In /MP = 20 the option reader finds no /MP, so the default 50 stays.
    const Case cases[] = {
        {"", false, false, false, false, 50},
        {"/?", true, false, false, false, 50},
        {"/? /VERSION /Q", true, true, true, false, 50},
        {"/VER=0", false, true, false, false, 50},
        {"/version", false, true, false, false, 50},
        {"/q", false, false, true, false, 50},
        {"/Quiet=1", false, false, true, false, 50},
        {"/Q=0", false, false, false, false, 50},
        {"/Q=yes", false, false, false, false, 50},
        {"Q", false, false, true, false, 50},
        {"/AD", false, false, false, true, 50},
        {"/ALTDATE=1", false, false, false, true, 50},
        {"/AD=2", false, false, false, false, 50},
        {"/MP=20", false, false, false, false, 20},
        {"/MAXPOSTS=30 /MP=10", false, false, false, false, 30},
        {"/MP=10 /MAXPOSTS=", false, false, false, false, 1},
        {"/MP=0", false, false, false, false, 1},
        {"/MP=250", false, false, false, false, 100},
        {"/MP=abc", false, false, false, false, 1},
        {"/MP=2.5", false, false, false, false, 2},
        {"/MP=3.5", false, false, false, false, 4},
        {"/MP", false, false, false, false, 1},
        {"/MP=20abc", false, false, false, false, 20},
        {"/MP = 20", false, false, false, false, 50},
        {"/MP=\"20\"", false, false, false, false, 20},
        {"/MP=-5", false, false, false, false, 1},
        {"/MP=32767", false, false, false, false, 100},
        {"/MP=99999999999", false, false, false, false, 100},
        {"/MP=-99999999999", false, false, false, false, 1},
        {"/MP=1e999", false, false, false, false, 100},
        {"/MP=0.5", false, false, false, false, 1},
        {"/MP=1.5", false, false, false, false, 2},
        {"/MP=100.5", false, false, false, false, 100},
    };
    for (const Case& c : cases) {
        const StartupSwitches s = readStartupSwitches(QString::fromLatin1(c.arguments));
        const std::string row = std::string("arguments '") + c.arguments + "'";
        EXPECT_EQ(s.help, c.help) << row;
        EXPECT_EQ(s.version, c.version) << row;
        EXPECT_EQ(s.quiet, c.quiet) << row;
        EXPECT_EQ(s.altDate, c.altDate) << row;
        EXPECT_EQ(s.maxPosts, c.maxPosts) << row;
    }
}

TEST(Usage, HasFiveLinesJoinedByCrLf) {
    // Five entries joined by CRLF, with no line end after the last one.
    EXPECT_EQ(usageText().toStdString(),
              "/ALTDATE or /AD - Use current time and date for posts\r\n"
              "/MAXPOSTS=nn or /MP=nn - Set the maximum number of posts\r\n"
              "/VERSION or /VER - Version information\r\n"
              "/QUIET or /Q - Run in quiet mode\r\n"
              "/? - Help");
}

TEST(DisplayKind, FollowsThePlatformAndItsDisplay) {
    using Kind = DisplayKind;
    struct Case {
        const char* name;
        const char* platform;
        const char* display;
        const char* wayland;
        Kind expected;
    };
    // offscreen and minimal are always invisible. xcb needs DISPLAY or a display named in the
    // platform string, and wayland needs its socket variable, so DISPLAY alone is not enough for
    // it. In a semicolon list, wayland without a socket falls through to offscreen. An unknown
    // platform gives None even when DISPLAY is set.
    const Case cases[] = {
        {"nothing at all", "", "", "", Kind::None},
        {"X11 display", "", ":0", "", Kind::Visible},
        {"Wayland display", "", "", "wayland-0", Kind::Visible},
        {"offscreen", "offscreen", ":0", "", Kind::Invisible},
        {"minimal", "minimal", "", "", Kind::Invisible},
        {"xcb without a display", "xcb", "", "", Kind::None},
        {"xcb with a display", "xcb", ":1", "", Kind::Visible},
        {"xcb naming its display", "xcb:display=:2", "", "", Kind::Visible},
        {"wayland without a socket", "wayland", ":0", "", Kind::None},
        {"fallback list", "wayland;offscreen", "", "", Kind::Invisible},
        {"unknown platform", "nosuch", ":0", "", Kind::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(displayKind(c.platform, c.display, c.wayland)), int(c.expected)) << c.name;
}

} // namespace
} // namespace zeft
