/*
 * Pins the routing rules for calls as literal inputs with their expected results: the route a set
 * of ports stands for, the devices to offer, the selection an id leads to and the route a call
 * starts on. The tests share no state and can run in any order. The ids that the device list is
 * expected to produce, such as "port:usb", have the form that the selection table feeds back in,
 * so a change to that form has to be made in both tables.
 */
#include "Calls/CallAudioRouting.h"

#include <gtest/gtest.h>

namespace qelt {

namespace {
using K = AudioPortKind;
using R = CallAudioRouting;
// The braces fill the port by position as kind, uid, name. The uid and the name are both passed as
// QString, so swapping them would still compile.
AudioPort port(K kind, const char* uid, const char* name = "") { return {kind, QString::fromUtf8(uid), QString::fromUtf8(name)}; }
CallAudioDevice device(const char* id, const char* name, const char* type, bool selected)
{
    return {QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(type), selected};
}
} // namespace

TEST(CallAudioRouting, CurrentRouteAndInfo)
{
    EXPECT_EQ(R::currentRoute({}), QStringLiteral("other"));
    EXPECT_EQ(R::routeInfo({}, {}), (AudioRouteInfo{QStringLiteral("other"), false, false}));
    // The speaker wins although the USB port comes first, so the route is not simply that of the
    // first output.
    EXPECT_EQ(R::currentRoute({port(K::usbAudio, "u"), port(K::builtInSpeaker, "s")}), QStringLiteral("speaker"));
    EXPECT_EQ(R::currentRoute({port(K::headsetMic, "h")}), QStringLiteral("headphones"));
    // The two flags move separately. A car output sets both, while a Bluetooth input beside the
    // receiver sets just the last one and leaves the route text at "receiver".
    EXPECT_EQ(R::routeInfo({port(K::carAudio, "c")}, {}), (AudioRouteInfo{QStringLiteral("car"), true, true}));
    EXPECT_EQ(R::routeInfo({port(K::builtInReceiver, "r")}, {port(K::bluetoothHFP, "b")}),
              (AudioRouteInfo{QStringLiteral("receiver"), false, true}));
    // An A2DP port counts only as an output.
    EXPECT_FALSE(R::hasBluetoothOutput({}, {port(K::bluetoothA2DP, "a")}));
    EXPECT_EQ(fromRawValue<AudioPortKind>(u"bluetoothHFP"), K::bluetoothHFP);
    // Raw values match by exact case, and an unknown text gives nullopt, not a default.
    EXPECT_EQ(fromRawValue<AudioPortKind>(u"BluetoothHFP"), std::nullopt);
    EXPECT_EQ(fromRawValue<CallAudioRouteChoice>(u"wired"), std::nullopt);
    EXPECT_EQ(fromRawValue<CallAudioDesiredRoute>(u"wired"), CallAudioDesiredRoute::wired);
}

TEST(CallAudioRouting, DeviceListTable)
{
    // Both built-in devices open every expected list, even when there are no ports at all.
    const CallAudioDevice receiverOff = device("receiver", "Телефон", "receiver", false);
    const CallAudioDevice speakerOff = device("speaker", "Динамик", "speaker", false);
    // Blank port names fall back to a text for the type, "Bluetooth" or "Наушники"; other names
    // are trimmed. In the headset row the uids share "AA:BB" before the dash, so the two ports
    // become one entry that carries the input's uid.
    struct Case {
        const char* what;
        // Outputs come before inputs, as in deviceList. The selection call further down takes
        // inputs first, and as both lists have the same type, a swap would compile.
        QList<AudioPort> outputs, inputs;
        // The order of entries is compared too. In the last row the inputs arrive as Bluetooth,
        // then USB, and the list is expected with USB first.
        QList<CallAudioDevice> expected;
    } cases[] = {
        {"nothing", {}, {}, {receiverOff, speakerOff}},
        {"a headset with one uid prefix is listed once, as its input",
         {port(K::bluetoothA2DP, "AA:BB-out", "Гарнитура")},
         {port(K::bluetoothHFP, "AA:BB-in", "Гарнитура")},
         {receiverOff, speakerOff, device("port:AA:BB-in", "Гарнитура", "bluetooth", true)}},
        {"a Bluetooth output without an input is its own entry",
         {port(K::bluetoothLE, "le-1", "  ")},
         {port(K::builtInMic, "mic")},
         {receiverOff, speakerOff, device("port:le-1", "Bluetooth", "bluetooth", true)}},
        {"a wired microphone with headphones: the input's entry, selected",
         {port(K::headphones, "hp", "Наушники 3.5")},
         {port(K::headsetMic, "hm", " Гарнитура \n")},
         {receiverOff, speakerOff, device("port:hm", "Гарнитура", "wired", true)}},
        {"headphones alone",
         {port(K::headphones, "hp", " ")},
         {},
         {receiverOff, speakerOff, device("port:hp", "Наушники", "wired", true)}},
        {"a byte order mark is not white space to the platform: the name keeps it",
         {},
         {port(K::bluetoothHFP, "bom", " \uFEFFГарнитура ")},
         {receiverOff, speakerOff,
          CallAudioDevice{QStringLiteral("port:bom"), QStringLiteral("\uFEFFГарнитура"), QStringLiteral("bluetooth"),
                          false}}},
        {"the built-in speaker in use",
         {port(K::builtInSpeaker, "s")},
         {port(K::bluetoothHFP, "x", "Авто"), port(K::usbAudio, "usb", "USB")},
         {receiverOff, device("speaker", "Динамик", "speaker", true), device("port:usb", "USB", "wired", false),
          device("port:x", "Авто", "bluetooth", false)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(R::deviceList(c.outputs, c.inputs), c.expected) << c.what;
}

TEST(CallAudioRouting, SelectionTable)
{
    const QList<AudioPort> inputs{port(K::usbAudio, "usb"), port(K::bluetoothHFP, "bt"), port(K::builtInMic, "mic")};
    const QList<AudioPort> outputs{port(K::bluetoothA2DP, "a2dp"), port(K::headphones, "hp"), port(K::builtInSpeaker, "s")};
    struct Case {
        const char* id;
        // The bool in Wired tells the sides apart: "port:usb" is found among the inputs and gives
        // true, "port:hp" among the outputs and gives false. A Bluetooth port that is just an
        // output yields BluetoothCurrent, which carries no uid. Built-in ports give Unknown even
        // though they are in the lists, and so does "usb" without its prefix.
        R::Selection expected;
    } cases[] = {
        {"receiver", R::Receiver{}},
        {"speaker", R::Speaker{}},
        {"usb", R::Unknown{}},
        {"port:usb", R::Wired{QStringLiteral("usb"), true}},
        {"port:bt", R::Bluetooth{QStringLiteral("bt")}},
        {"port:mic", R::Unknown{}},
        {"port:a2dp", R::BluetoothCurrent{}},
        {"port:hp", R::Wired{QStringLiteral("hp"), false}},
        {"port:s", R::Unknown{}},
        {"port:none", R::Unknown{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(R::selection(QString::fromUtf8(c.id), inputs, outputs), c.expected) << c.id;
}

TEST(CallAudioRouting, TitlesRoutesAndProximity)
{
    EXPECT_EQ(device("port:x", "  ", "bluetooth", false).title(), QStringLiteral("Bluetooth-гарнитура"));
    EXPECT_EQ(device("port:x", " AirPods ", "bluetooth", false).title(), QStringLiteral("AirPods"));
    // The title trims white space only; the device list's names also lose line breaks.
    EXPECT_EQ(device("port:x", "\u00A0Наушники\n\t", "bluetooth", false).title(), QStringLiteral("Наушники\n"));
    // Types other than Bluetooth ignore the device's name: "X" does not show up in the title.
    EXPECT_EQ(device("port:x", "X", "wired", false).title(), QStringLiteral("Наушники"));
    EXPECT_EQ(device("receiver", "Телефон", "receiver", false).title(), QStringLiteral("В ухо"));
    EXPECT_EQ(device("speaker", "Динамик", "speaker", false).title(), QStringLiteral("Громкая связь"));

    EXPECT_EQ(R::sampleRate(CallAudioDesiredRoute::bluetooth), 16000);
    EXPECT_EQ(R::sampleRate(CallAudioDesiredRoute::wired), 48000);

    // The automatic preference goes by video alone, even with Bluetooth at hand. A Bluetooth
    // preference without a Bluetooth device falls back to that same rule: speaker with video,
    // receiver without.
    struct Route {
        AudioRoutePref pref;
        bool video, bluetooth;
        CallAudioRouteChoice expected;
    } routes[] = {
        {AudioRoutePref::automatic, false, true, CallAudioRouteChoice::receiver},
        {AudioRoutePref::automatic, true, true, CallAudioRouteChoice::speaker},
        {AudioRoutePref::receiver, true, false, CallAudioRouteChoice::receiver},
        {AudioRoutePref::speaker, false, false, CallAudioRouteChoice::speaker},
        {AudioRoutePref::bluetooth, false, true, CallAudioRouteChoice::bluetooth},
        {AudioRoutePref::bluetooth, true, false, CallAudioRouteChoice::speaker},
        {AudioRoutePref::bluetooth, false, false, CallAudioRouteChoice::receiver},
    };
    for (const Route& r : routes)
        EXPECT_EQ(R::initialRoute(r.pref, r.video, r.bluetooth), r.expected) << rawValue(r.pref).toStdString();

    const auto receiver = device("receiver", "Телефон", "receiver", true);
    const auto wired = device("port:hp", "Наушники", "wired", true);
    // A missing device counts like the receiver. From this accepted combination the later lines
    // change one argument at a time, and each change is enough to turn the result to false.
    EXPECT_TRUE(R::proximityWanted(true, false, false, false, std::nullopt));
    EXPECT_TRUE(R::proximityWanted(true, false, false, false, receiver));
    EXPECT_FALSE(R::proximityWanted(true, false, false, false, wired));
    EXPECT_FALSE(R::proximityWanted(false, false, false, false, receiver));
    EXPECT_FALSE(R::proximityWanted(true, true, false, false, receiver));
    EXPECT_FALSE(R::proximityWanted(true, false, true, false, receiver));
    EXPECT_FALSE(R::proximityWanted(true, false, false, true, receiver));
}

} // namespace qelt
