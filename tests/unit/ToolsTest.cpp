#include <gio/gio.h>
#include <gmock/gmock.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "tools/screencapture/Options.h"
#include "tools/screencapture/PictureFile.h"
#include "tools/screencapture/Portal.h"
#include "tools/sw_vers/OsRelease.h"
#include "tools/system_profiler/SystemProfile.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

void put(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// The character data of a document, or nothing if it is not well-formed.
std::optional<std::string> parsedText(const std::string& xml) {
    std::string text;
    GMarkupParser parser{};
    parser.text = [](GMarkupParseContext*, const char* part, gsize size, gpointer into, GError**) {
        static_cast<std::string*>(into)->append(part, size);
    };
    GMarkupParseContext* context =
        g_markup_parse_context_new(&parser, G_MARKUP_DEFAULT_FLAGS, &text, nullptr);
    const bool whole =
        g_markup_parse_context_parse(context, xml.data(), static_cast<gssize>(xml.size()), nullptr) &&
        g_markup_parse_context_end_parse(context, nullptr);
    g_markup_parse_context_free(context);
    return whole ? std::optional(text) : std::nullopt;
}

// One item of a profile: its keys and values without the markup.
std::string item(const std::string& text) {
    std::string xml;
    size_t start = 0;
    for (size_t word = 0; start <= text.size(); ++word) {
        const size_t end = std::min(text.find('|', start), text.size());
        const std::string name = word % 2 == 0 ? "key" : "string";
        xml += (word == 0 ? "" : "\n\t\t\t\t") + ("<" + name + ">") + text.substr(start, end - start) + "</" +
               name + ">";
        start = end + 1;
    }
    return xml;
}

TEST(SystemVersionTest, ReadsTheReleaseFile) {
    const struct {
        const char *file, *name, *version, *build;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nBUILD_ID=b7\n", "Debian GNU/Linux", "12", "b7"},
        {"# NAME=no\nID=arch\nBUILD_ID=rolling\n", "arch", "rolling", "rolling"},
        {"NAME='Single Quotes'\nVERSION_ID=\nVERSION_CODENAME=trixie\n", "Single Quotes", "trixie", nullptr},
        {"NAME=\"A \\\"B\\\" \\$\"\nnonsense\n=\n", "A \"B\" $", "0", nullptr},
        {"NAME=\"\nVERSION_ID=\"", "\"", "\"", nullptr},
        {"", "Linux", "0", nullptr},
    };
    for (const auto& c : cases) {
        put("/tmp/os-release", c.file);
        const auto version = tools::systemVersion("/tmp/os-release");
        EXPECT_EQ(version.productName, c.name) << c.file;
        EXPECT_EQ(version.productVersion, c.version) << c.file;
        if (c.build) {
            EXPECT_EQ(version.buildVersion, c.build) << c.file;
        }
        EXPECT_NE(version.buildVersion, "") << c.file;
    }
    EXPECT_EQ(tools::systemVersion("/nonexistent").productVersion, "0");
}

TEST(PropertyListTest, WritesOnlyWhatXmlAllows) {
    const std::pair<std::string, std::string> cases[] = {
        {"<a & \"b\">", "&lt;a &amp; \"b\"&gt;"},
        {"\t\n\r", "\t\n&#13;"},
        {std::string("a\0\x01\x1F\x7F", 5), "a???\x7F"},
        {"\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xC3", "?"},
        {"\xC3(", "?("},
        {"\xC0\x80 \xE0\x80\xAF", "?? ???"},
        {"\xED\xA0\x80", "???"},
        {"\xEF\xBF\xBF", "???"},
        {"\xF4\x90\x80\x80 \xFF", "???? ?"},
        {"]]>", "]]&gt;"},
    };
    for (const auto& [text, xml] : cases) {
        EXPECT_EQ(tools::xmlText(text), xml);
        const tools::PropertyValue root(tools::PropertyValue::Dictionary{{text, text}});
        EXPECT_TRUE(parsedText(tools::propertyListXml(root))) << xml;
    }
}

class ProfileTest : public testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(kTree);
        sources_.proc = kTree + "/proc";
        sources_.sys = kTree + "/sys";
        sources_.etc = kTree + "/etc";
        sources_.var = kTree + "/var";
        sources_.usr = kTree + "/usr";
        sources_.snap = kTree + "/snap";
        sources_.home = kTree + "/home";
        sources_.environment = [this](const char* name) { return environment_[name]; };
    }

    std::string profile(tools::DetailLevel level = tools::DetailLevel::basic) {
        const std::string xml = tools::propertyListXml(tools::systemProfile(sources_, level));
        EXPECT_TRUE(parsedText(xml));
        return xml;
    }

    const std::string kTree = "/tmp/profile-tree";
    tools::Sources sources_;
    std::map<std::string, std::string> environment_;
};

TEST_F(ProfileTest, DescribesTheMachine) {
    for (const auto& [name, text] : std::map<std::string, std::string>{{"sys_vendor", "Maker & Sons"},
                                                                       {"product_name", "Model <1>"},
                                                                       {"product_serial", "SECRET-SERIAL"},
                                                                       {"board_serial", "SECRET-SERIAL"},
                                                                       {"product_uuid", "SECRET-UUID"}})
        put(sources_.sys + "/class/dmi/id/" + name, text + "\n");
    put(sources_.proc + "/cpuinfo",
        "processor\t: 0\nmodel name\t: Fast: CPU\nSerial : SECRET-SERIAL\n\nprocessor\t: 1\n");
    put(sources_.proc + "/meminfo", "MemTotal:       16000000 kB\nMemFree: 1 kB\n");
    put(sources_.proc + "/asound/cards",
        " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n                      HDA Intel PCH at 0xf irq "
        "1\n");
    put(sources_.sys + "/bus/pci/devices/0000:00:02.0/class", "0x030000\n");
    put(sources_.sys + "/bus/pci/devices/0000:00:02.0/vendor", "0x8086\n");
    put(sources_.sys + "/bus/pci/devices/0000:00:02.0/device", "0x5917\n");
    put(kTree + "/usr/share/misc/pci.ids",
        "# list\n1002  AMD\n\t5917  no\n8086  Intel\n\t5916  no\n\t5917  UHD 620\n\t\t1  no\n");
    sources_.command = [](const std::string& command) {
        return command.ends_with("sink") ? "bluez_output.AA_BB_CC_11_22_33.1\n" : "";
    };
    fs::create_symlink("../../drivers/i915", sources_.sys + "/bus/pci/devices/0000:00:02.0/driver");
    put(sources_.sys + "/bus/pci/devices/0000:00:03.0/class", "0x020000\n");
    put(sources_.sys + "/class/drm/card0-HDMI-A-1/status", "connected\n");
    put(sources_.sys + "/class/drm/card0-HDMI-A-1/modes", "1920x1080\n1280x720\n");
    put(sources_.sys + "/class/drm/version", "drm\n");
    put(sources_.sys + "/class/video4linux/video0/name", "Camera \x01\xFF\n");
    const std::string xml = profile(tools::DetailLevel::mini);
    for (const char* part :
         {"sys_vendor|Maker &amp; Sons", "product_name|Model &lt;1&gt;", "model|Fast: CPU",
          "card|HDA-Intel - HDA Intel PCH",
          "slot|0000:00:02.0|vendor|0x8086|device|0x5917|vendor_name|Intel|device_name|UHD 620|driver|i915",
          "default_speaker|bluez_output.....1", "folder|/tmp|free_MB",
          "connector|card0-HDMI-A-1|status|connected|preferred_mode|1920x1080",
          "device|video0|name|Camera ??"})
        EXPECT_THAT(xml, HasSubstr(item(part)));
    EXPECT_THAT(xml, HasSubstr("<key>logical_processors</key>\n\t\t\t\t<integer>2</integer>"));
    EXPECT_THAT(xml, HasSubstr("<key>MemTotal_kB</key>\n\t\t\t\t<integer>16000000</integer>"));
    EXPECT_THAT(xml, Not(HasSubstr("SECRET")));
    EXPECT_THAT(xml, Not(HasSubstr("0000:00:03.0")));
    EXPECT_THAT(xml, Not(HasSubstr("irq")));
}

TEST_F(ProfileTest, KeepsAddressesAndCredentialsOut) {
    const auto interface = [this](const std::string& name, const std::string& type) {
        put(sources_.sys + "/class/net/" + name + "/type", type + "\n");
        put(sources_.sys + "/class/net/" + name + "/operstate", "up\n");
        put(sources_.sys + "/class/net/" + name + "/address", "de:ad:be:ef:00:01\n");
    };
    interface("lo", "772");
    interface("enxdeadbeef0001", "1");
    interface("wlp3s0", "1");
    interface("tun0", "65534");
    fs::create_directories(sources_.sys + "/class/net/wlp3s0/wireless");
    put(sources_.sys + "/class/net/bonding_masters", "\n");
    environment_ = {{"http_proxy", "http://user:pa@ss/w:rd@proxy.test:3128/"},
                    {"https_proxy", "user:secret@proxy.test:3129"},
                    {"auto_proxy", "http://pac.test/p.pac?key=secret"},
                    {"no_proxy", "localhost,.test"},
                    {"TZ", "Europe/Lisbon"},
                    {"PASSWORD", "secret"}};
    put(sources_.etc + "/resolv.conf", "# no\nsearch secret\nnameserver 192.0.2.53\n");
    put(sources_.proc + "/net/route",
        "Iface\tDestination\tGateway\nlo\t0000007F\t00000000\neth0\t00000000\t010200C0\n");
    sources_.setting = [](const std::string& schema, const std::string& key) {
        return schema == "org.gnome.system.proxy" && key == "autoconfig-url"
                   ? "http://u:secret@pac.test/gnome"
                   : "";
    };
    put(sources_.home + "/.config/kioslaverc",
        "[Other]\nhttpProxy=http://other\n[Proxy "
        "Settings]\nProxyType=1\nhttpProxy[$e]=http://me:secret@kde.test 8080\n"
        "Secret=secret\n[Last]\nhttpsProxy=no\n");
    const std::string xml = profile();
    for (const char* part :
         {"interface|lo|type|loopback|state|up", "interface|enx...|type|virtual ethernet|state|up",
          "interface|wlp3s0|type|wireless|state|up", "interface|tun0|type|VPN (tunnel)|state|up",
          "setting|http_proxy|value|http://proxy.test:3128/", "setting|https_proxy|value|proxy.test:3129",
          "setting|auto_proxy|value|http://pac.test/p.pac", "setting|no_proxy|value|localhost,.test",
          "source|kioslaverc|setting|httpProxy|value|http://kde.test 8080", "setting|ProxyType|value|1",
          "time_zone|Europe/Lisbon", "address|192.0.2.53", "interface|eth0|gateway|192.0.2.1",
          "source|org.gnome.system.proxy|setting|autoconfig-url|value|http://pac.test/gnome"})
        EXPECT_THAT(xml, HasSubstr(item(part)));
    for (const char* hidden : {"secret", "user", "pa@ss", "w:rd", "de:ad", "deadbeef", "other", "bonding"})
        EXPECT_THAT(xml, Not(HasSubstr(hidden)));
    EXPECT_THAT(profile(tools::DetailLevel::mini), Not(HasSubstr("proxy.test")));
}

TEST_F(ProfileTest, ListsSoftware) {
    put(sources_.etc + "/os-release", "PRETTY_NAME=\"A & B\"\nID=ab\nHOME_URL=no\n");
    put(sources_.var + "/lib/dpkg/status",
        "Package: firefox-esr\nStatus: install ok installed\nVersion: 128.1\nDescription: Package\n Version: "
        "9\n\n"
        "Package: removed\nStatus: deinstall ok config-files\nVersion: 1\n\n"
        "Package: gnome-shell\nVersion: 43.9\nStatus: install ok installed\n");
    put(kTree + "/bin/firefox-esr", "#!/bin/sh\ntouch /tmp/browser-was-run\n");
    chmod((kTree + "/bin/firefox-esr").c_str(), 0700);
    environment_["PATH"] = "relative::" + kTree + "/bin";
    put(kTree + "/snap/firefox/current/meta/snap.yaml", "name: firefox\nversion: 130.0\n");
    put(sources_.home + "/.local/share/flatpak/app/com.google.Chrome/x", "");
    environment_["XDG_SESSION_TYPE"] = "wayland";
    const std::string basic = profile();
    for (const char* part :
         {"snap|firefox|version|130.0", "flatpak|com.google.Chrome", "XDG_SESSION_TYPE|wayland"})
        EXPECT_THAT(basic, HasSubstr(item(part)));
    for (const char* part : {"Desktop", "Session", "System", "Storage", "Browsers"})
        EXPECT_THAT(basic, HasSubstr(std::string("<key>_dataType</key>\n\t\t<string>") + part + "</string>"));
    EXPECT_THAT(basic, HasSubstr(item("path|" + kTree + "/bin/firefox-esr|version|128.1")));
    EXPECT_THAT(basic, HasSubstr(item("component|gnome-shell|version|43.9")));
    EXPECT_THAT(basic, HasSubstr(item("PRETTY_NAME|A &amp; B")));
    EXPECT_THAT(basic, Not(HasSubstr("<key>package</key>")));
    EXPECT_FALSE(fs::exists("/tmp/browser-was-run"));
    const std::string full = profile(tools::DetailLevel::full);
    EXPECT_THAT(full, HasSubstr(item("package|firefox-esr|version|128.1")));
    EXPECT_THAT(full, HasSubstr(item("package|gnome-shell|version|43.9")));
    EXPECT_THAT(full, Not(HasSubstr("removed")));
}

TEST_F(ProfileTest, IsQuickAndWholeOnThisMachineAndOnAnEmptyOne) {
    profile(tools::DetailLevel::full);
    sources_ = tools::Sources::ofThisSystem();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT(profile(tools::DetailLevel::full), HasSubstr("<string>Processors</string>"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(CaptureOptionsTest, ReadsArguments) {
    using tools::Rectangle;
    const struct {
        std::vector<std::string> arguments;
        bool good;
        Rectangle part;
        const char* path;
    } cases[] = {
        {{"-R", "0,0,1440,830", "-x", "/p.png"}, true, {0, 0, 1440, 830}, "/p.png"},
        {{"-x", "p.png"}, true, {}, "p.png"},
        {{"p.png", "-R", "-5,-6,7,8"}, true, {-5, -6, 7, 8}, "p.png"},
        {{"-R", "0,0,0,0", "p"}, true, {}, "p"},
        {{"--frames"}, true, {}, ""},
        {{}, false, {}, ""},
        {{"p", "q"}, false, {}, "p"},
        {{"-i", "p"}, false, {}, "p"},
        {{"p", "-R"}, false, {}, "p"},
        {{"-R", "1,2,3", "p"}, false, {}, "p"},
        {{"-R", "1,2,-3,4", "p"}, false, {}, "p"},
        {{"-R", "1,2,3,99999999999", "p"}, false, {}, "p"},
        {{"-R", "1, 2,3,4", "p"}, false, {}, "p"},
    };
    for (const auto& c : cases) {
        const auto options = tools::parseCaptureOptions(c.arguments);
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(options.fault.empty(), c.good) << options.fault;
        EXPECT_EQ(options.part, c.part);
        EXPECT_EQ(options.path, c.path);
    }
    const std::pair<Rectangle, Rectangle> parts[] = {
        {{}, {0, 0, 100, 50}},
        {{5, 5, 0, 9}, {0, 0, 100, 50}},
        {{10, 20, 30, 40}, {10, 20, 30, 30}},
        {{-10, -10, 30, 30}, {0, 0, 20, 20}},
        {{200, 0, 10, 10}, {100, 0, 0, 10}},
        {{2147483647, -2147483647, 2147483647, 2147483647}, {100, 0, 0, 0}},
    };
    for (const auto& [part, expected] : parts)
        EXPECT_EQ(tools::partOnScreen(part, 100, 50), expected);
}

TEST(PictureFileTest, WritesAndCopiesSafely) {
    const tools::Picture picture{2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3}};
    put("/tmp/pictures/old.png", std::string(100000, 'x'));
    chmod("/tmp/pictures/old.png", 0644);
    ASSERT_EQ(tools::writePng(picture, "/tmp/pictures/old.png"), "");
    ASSERT_EQ(tools::copyPng("/tmp/pictures/old.png", "/tmp/pictures/copy.png"), "");
    for (const char* path : {"/tmp/pictures/old.png", "/tmp/pictures/copy.png"}) {
        struct stat info {};
        ASSERT_EQ(stat(path, &info), 0);
        EXPECT_EQ(info.st_mode & 0777U, 0600U);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path)) << image.message;
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> points(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, points.data(), 0, nullptr));
        EXPECT_EQ(points, picture.points);
    }
    put("/tmp/pictures/text", "no picture");
    EXPECT_NE(tools::copyPng("/tmp/pictures/text", "/tmp/pictures/none.png"), "");
    fs::create_symlink("/tmp/pictures/text", "/tmp/pictures/link.png");
    EXPECT_NE(tools::writePng(picture, "/tmp/pictures/link.png"), "");
    EXPECT_EQ(fs::file_size("/tmp/pictures/text"), 10U);
    fs::create_symlink("/tmp/pictures/none.png", "/tmp/pictures/dangling.png");
    EXPECT_NE(tools::writePng(picture, "/tmp/pictures/dangling.png"), "");
    EXPECT_NE(tools::writePng({0, 0, {}}, "/tmp/pictures/none.png"), "");
    EXPECT_FALSE(fs::exists("/tmp/pictures/none.png"));
}

// A desktop portal on the session bus that answers with a given code and file address.
class FakePortal {
public:
    FakePortal(unsigned code, std::string uri, bool ownPath)
        : code_(code), uri_(std::move(uri)), ownPath_(ownPath) {
        std::promise<void> ready;
        thread_ = std::thread([this, &ready] { serve(ready); });
        ready.get_future().wait();
    }
    ~FakePortal() {
        g_main_loop_quit(loop_);
        thread_.join();
        g_main_loop_unref(loop_);
    }
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

private:
    void serve(std::promise<void>& ready) {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(getenv("DBUS_SESSION_BUS_ADDRESS"),
                                                                      flags, nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.portal.Screenshot'><method name='Screenshot'>"
            "<arg type='s' direction='in'/><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/>"
            "</method></interface></node>",
            nullptr);
        const GDBusInterfaceVTable table{answer, nullptr, nullptr, {}};
        g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0], &table,
                                          this, nullptr, nullptr);
        g_variant_unref(g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0U), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr));
        ready.set_value();
        g_main_loop_run(loop_);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        g_dbus_node_info_unref(node);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    static void answer(GDBusConnection* bus, const char* sender, const char*, const char*, const char*,
                       GVariant* parameters, GDBusMethodInvocation* call, gpointer data) {
        const auto* self = static_cast<FakePortal*>(data);
        GVariant* options = g_variant_get_child_value(parameters, 1);
        const char* token = "";
        g_variant_lookup(options, "handle_token", "&s", &token);
        std::string name = sender + 1;
        std::replace(name.begin(), name.end(), '.', '_');
        const std::string path =
            "/org/freedesktop/portal/desktop/request/" + name + "/" + (self->ownPath_ ? "own" : token);
        g_variant_unref(options);
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        if (!self->uri_.empty())
            g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(self->uri_.c_str()));
        g_dbus_method_invocation_return_value(call, g_variant_new("(o)", path.c_str()));
        if (self->ownPath_)
            g_usleep(300000);
        g_dbus_connection_emit_signal(bus, nullptr, path.c_str(), "org.freedesktop.portal.Request",
                                      "Response", g_variant_new("(ua{sv})", self->code_, &results), nullptr);
    }

    unsigned code_;
    std::string uri_;
    bool ownPath_;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
};

TEST(PortalTest, TakesTheDesktopsAnswer) {
    EXPECT_FALSE(tools::screenshotFromPortal().reached);
    const struct {
        unsigned code;
        const char* uri;
        bool ownPath;
        const char* path;
    } cases[] = {
        {0, "file:///tmp/a%20shot.png", false, "/tmp/a shot.png"},
        {0, "file:///tmp/late.png", true, "/tmp/late.png"},
        {1, "file:///tmp/refused.png", false, ""},
        {0, "https://elsewhere.test/shot.png", false, ""},
        {0, "", false, ""},
    };
    for (const auto& c : cases) {
        const FakePortal portal(c.code, c.uri, c.ownPath);
        const auto answer = tools::screenshotFromPortal();
        EXPECT_TRUE(answer.reached) << c.uri << answer.fault;
        EXPECT_EQ(answer.path, c.path) << c.uri;
        EXPECT_EQ(answer.fault.empty(), !answer.path.empty()) << c.uri;
    }
}

}  // namespace
