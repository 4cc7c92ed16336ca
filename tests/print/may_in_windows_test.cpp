// Reading the printer list and naming spooler errors (the parts of the Windows printer that
// need no spooler).
#include <QTest>

#include "print/may_in_windows.h"
#include "test_registry.h"

// Checks three static functions that turn plain input into values: an error text from a Windows
// error code and printer name, a USB identity from a device path, and a printer list from script
// output. Each test passes literal input and compares the result, so the tests share no state and
// can run in any order. The list test also covers the identity reading, since entries carry such a
// path in their "usb" part.
class MayInWindowsTest : public QObject {
  Q_OBJECT
 private slots:
  // 1722 and 1726 share one text while 1723 between them gets the general one with its number, so
  // the codes must be matched singly and not as a range.
  void errorTexts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("5") << 5 << "no permission to print to \"POS-80\"";
    QTest::newRow("1722") << 1722 << "Windows print service is not running";
    QTest::newRow("1726") << 1726 << "Windows print service is not running";
    QTest::newRow("1723 is no service text") << 1723 << "Windows printer error 1723";
    QTest::newRow("1801") << 1801 << "Windows printer \"POS-80\" not found";
    QTest::newRow("1803") << 1803 << "Windows printer error 1803";
    QTest::newRow("1804") << 1804
                          << "the driver of \"POS-80\" does not accept ESC/POS (RAW) data — install the printer maker's ESC/POS "
                             "driver or \"Generic / Text Only\"";
  }
  void errorTexts() {
    QFETCH(int, code);
    QFETCH(QString, text);
    // The name goes in with blanks around it and must come out trimmed inside the quotes.
    QCOMPARE(MayInWindows::loiWindows(code, " POS-80 "), text);
  }

  void usbIdentity() {
    // The prefixes are matched in either case, and the part after the last backslash becomes the
    // serial.
    const auto u = UsbMayIn::tuId("USB\\vid_0416&pid_5011\\5&2A3B", true, "USB printing support");
    QVERIFY(u);
    QCOMPARE(u->vid, QString("0416"));
    QCOMPARE(u->pid, QString("5011"));
    QCOMPARE(u->serial, QString("5&2A3B"));
    QCOMPARE(u->toJson().dump(), std::string(R"({"vid":"0416","pid":"5011","serial":"5&2A3B","desc":"USB printing support"})"));
    // A path without a third part still gives an identity, with an empty serial; a path without
    // VID and PID gives none.
    QCOMPARE(UsbMayIn::tuId("USB\\VID_0416&PID_5011", false, "")->serial, QString());
    QVERIFY(!UsbMayIn::tuId("ROOT\\PRINTER\\0000", true, ""));
  }

  void listOutput() {
    // The JSON has to be found between a warning line and a trailing line break. Of its six
    // entries, the empty name, the missing name and the bare string are dropped, which leaves
    // three; the numeric name 7 is kept as text.
    const QString out = QStringLiteral(
        "WARNING: something first\r\n"
        R"({"printers":[{"name":"POS-80","port":"USB001","driver":"Generic / Text Only","offline":false,)"
        R"("usb":{"id":"USB\\VID_0416&PID_5011\\5&2A3B","desc":"USB001 port","present":true},"host":null},)"
        R"({"name":"Kitchen","port":"IP_10.0.0.7","driver":null,"offline":true,"usb":null,"host":" 10.0.0.7 "},)"
        R"({"name":"","port":"X"},{"port":"Y"},"junk",{"name":7,"port":"COM1:","usb":{"id":"ROOT\\0"}}]})"
        "\r\n");
    const auto list = MayInWindows::docDanhSach(out);
    QVERIFY(list);
    QCOMPARE(list->size(), 3);
    QCOMPARE((*list)[0].usb->vid, QString("0416"));
    QVERIFY((*list)[0].usb->present);
    QCOMPARE((*list)[0].host, std::nullopt);
    QCOMPARE((*list)[1].host, QString("10.0.0.7"));
    QCOMPARE((*list)[1].driver, QString());
    QVERIFY((*list)[1].offline);
    QCOMPARE((*list)[2].name, QString("7"));
    // The entry stays in the list although its path holds no USB identity.
    QCOMPARE((*list)[2].usb, std::nullopt);
    // A single printer may come as an object, not a list.
    QCOMPARE(MayInWindows::docDanhSach(R"({"printers":{"name":"One"}})")->size(), 1);
    QCOMPARE(MayInWindows::docDanhSach(R"({"printers":[]})")->size(), 0);
    QCOMPARE(MayInWindows::docDanhSach(R"({"printers":"x"})")->size(), 0);
    // Text without a JSON object gives nullopt, unlike an empty list, so a failed reading can be
    // told from having no printers. In "} {" both braces exist but in the wrong order.
    QCOMPARE(MayInWindows::docDanhSach("no JSON at all"), std::nullopt);
    QCOMPARE(MayInWindows::docDanhSach("} {"), std::nullopt);
  }
};
VP_TEST(MayInWindowsTest)

#include "may_in_windows_test.moc"
