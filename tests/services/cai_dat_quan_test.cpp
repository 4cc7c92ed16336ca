/*
 * Checks how CaiDatQuan reads a store's settings from JSON text: the defaults it falls back on,
 * how loosely it takes each kind of value, and the rules it applies to reducing an order. Each
 * test slot runs once per row of the slot with the same name plus _data, and QFETCH takes the
 * columns by name and type. Every run builds its own CaiDatQuan through tuJson and the rows share
 * no state, so a row can be added or moved without touching the others.
 */
#include <QTest>
#include <functional>

#include "services/cai_dat_quan.h"
#include "test_registry.h"

class CaiDatQuanTest : public QObject {
  Q_OBJECT
 private slots:
  // No document at all needs its own flag, because tuJson takes an optional: the null row passes
  // nullopt and its text is ignored. The other rows pass real text that holds no setting, the last
  // one cut off in the middle of a value.
  void emptyDocumentsGiveDefaults_data() {
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<QString>("text");
    QTest::newRow("null") << true << QString();
    QTest::newRow("{}") << false << QStringLiteral("{}");
    QTest::newRow("[]") << false << QStringLiteral("[]");
    QTest::newRow("blank") << false << QStringLiteral("  ");
    QTest::newRow("broken") << false << QStringLiteral("{\"vat_on\": tr");
  }
  void emptyDocumentsGiveDefaults() {
    QFETCH(bool, isNull);
    QFETCH(QString, text);
    const CaiDatQuan c = CaiDatQuan::tuJson(isNull ? std::nullopt : std::optional<QString>(text));
    // An array, blanks and broken JSON must end up the same as no document: empty, with the
    // defaults below, and no exception.
    QVERIFY(c.rong());
    QCOMPARE(c.soLienBep(), 1);
    QCOMPARE(c.soLienHoaDon(), 1);
    QCOMPARE(c.tienTe(), QStringLiteral("USD"));
    QCOMPARE(c.cheDoBan(), QStringLiteral("table"));
    QCOMPARE(c.cheDoQuanLy(), QStringLiteral("pro"));
    QCOMPARE(c.loaiHoaDon(), QStringLiteral("retail"));
    QCOMPARE(c.khoGiay(), QStringLiteral("K80"));
    QCOMPARE(c.tenDiem(), QStringLiteral("Points"));
    QVERIFY(c.giamGia());
    QVERIFY(c.choBanAm());
    QVERIFY(!c.coVat());
    QVERIFY(!c.theoDoiTon());
    QCOMPARE(c.phutDuocSua(), 0);
    QCOMPARE(c.phanTramVat(), 0.0);
    // No value here means the setting is absent, which differs from a list that is present but
    // empty.
    QVERIFY(!c.quyDoi());
    QVERIFY(!c.tagsNote("1"));
    QVERIFY(CaiDatQuan::rongMacDinh().rong());
  }

  // One document, read through each kind of getter.
  void lenientReaders_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QString>("expected");
    // Switches accept JSON true, the number 1 and the texts "1" and "true" in upper or lower case.
    // Text is not trimmed, so " true" counts as off, and so does "yes".
    QTest::newRow("vat_on JSON true") << "{\"vat_on\": true}" << "coVat" << "1";
    QTest::newRow("vat_on text TRUE") << "{\"vat_on\": \"TRUE\"}" << "coVat" << "1";
    QTest::newRow("vat_on text 1") << "{\"vat_on\": \"1\"}" << "coVat" << "1";
    QTest::newRow("vat_on text yes") << "{\"vat_on\": \"yes\"}" << "coVat" << "0";
    QTest::newRow("vat_on number 1") << "{\"vat_on\": 1}" << "coVat" << "1";
    QTest::newRow("vat_on untrimmed") << "{\"vat_on\": \" true\"}" << "coVat" << "0";
    // For a switch that is on by default, JSON null turns it off, while empty text keeps the
    // default.
    QTest::newRow("default-on given null") << "{\"seller_discount\": null}" << "giamGia" << "0";
    QTest::newRow("default-on given empty text") << "{\"seller_discount\": \"\"}" << "giamGia" << "1";
    QTest::newRow("default-on given 0") << "{\"seller_discount\": \"0\"}" << "giamGia" << "0";
    // Copies are held to 1 to 5, so 9 becomes 5 and both 0 and -3 become 1. Text must be a whole
    // number: "3" is read as 3, but "2.0" falls back to 1 and not to 2.
    QTest::newRow("copies 9") << "{\"kitchen_copies\": 9}" << "soLienBep" << "5";
    QTest::newRow("copies 0") << "{\"kitchen_copies\": 0}" << "soLienBep" << "1";
    QTest::newRow("copies -3") << "{\"kitchen_copies\": \"-3\"}" << "soLienBep" << "1";
    QTest::newRow("copies text") << "{\"kitchen_copies\": \"abc\"}" << "soLienBep" << "1";
    QTest::newRow("copies 2.0") << "{\"invoice_copies\": \"2.0\"}" << "soLienHoaDon" << "1";
    QTest::newRow("copies 3 as text") << "{\"invoice_copies\": \"3\"}" << "soLienHoaDon" << "3";
    QTest::newRow("vat value text") << "{\"vat_value\": \"8.5\"}" << "phanTramVat" << "8.5";
    QTest::newRow("vat value not a number") << "{\"vat_value\": \"x\"}" << "phanTramVat" << "0";
    // Number parsing can yield infinity or NaN from text, and neither may reach a price
    // calculation; both read as 0.
    QTest::newRow("vat value inf") << "{\"vat_value\": \"inf\"}" << "phanTramVat" << "0";
    QTest::newRow("vat value overflow") << "{\"vat_value\": \"1e400\"}" << "phanTramVat" << "0";
    QTest::newRow("rule amount nan") << "{\"rule_customer_from\": \"nan\"}" << "luatKhachTu" << "0";
    // A percentage outside 0 to 100 is dropped to 0, not clamped: 150 gives 0 and not 100, while
    // 100 itself is kept.
    QTest::newRow("vat value 150") << "{\"vat_value\": 150}" << "phanTramVat" << "0";
    QTest::newRow("vat value -10") << "{\"vat_value\": \"-10\"}" << "phanTramVat" << "0";
    QTest::newRow("vat value 100") << "{\"vat_value\": 100}" << "phanTramVat" << "100";
    QTest::newRow("vat value 12.345.678") << "{\"vat_value\": \"12.345.678\"}" << "phanTramVat" << "0";
    QTest::newRow("rule amount beyond the keypad") << "{\"rule_customer_from\": 1e13}" << "luatKhachTu" << "0";
    QTest::newRow("paper 58mm") << "{\"sell_paper\": \"58mm\"}" << "khoGiay" << "K58";
    // A value outside the known choices gives the default, here K80, and so does "SIMPLE" below,
    // since this match is case-sensitive.
    QTest::newRow("paper 76mm") << "{\"sell_paper\": \"76mm\"}" << "khoGiay" << "K80";
    QTest::newRow("mode other") << "{\"mode\": \"SIMPLE\"}" << "cheDoQuanLy" << "pro";
    QTest::newRow("sell mode fast") << "{\"sell_mode\": \"fast\"}" << "cheDoBan" << "fast";
    QTest::newRow("invoice vat") << "{\"invoice_type\": \"vat\"}" << "loaiHoaDon" << "vat";
    QTest::newRow("text untrimmed") << "{\"currency\": \" KHR \"}" << "tienTe" << " KHR ";
    // Simple mode wins over track_stock. The next row leaves the mode out, gets the default "pro",
    // and so tracks stock.
    QTest::newRow("simple mode stops stock") << "{\"mode\": \"simple\", \"track_stock\": true}" << "theoDoiTon" << "0";
    QTest::newRow("pro mode stock") << "{\"track_stock\": \"true\"}" << "theoDoiTon" << "1";
    // The account name is a single blank, which counts as missing, so the QR code stays off the
    // bill although the switch is on.
    QTest::newRow("qr on bill without name")
        << "{\"qr_on_bill\": true, \"qr_account\": \"123\", \"qr_account_name\": \" \"}" << "qrTrenBill" << "0";
    QTest::newRow("qr on bill") << "{\"qr_on_bill\": true, \"qr_account\": \"123\", \"qr_account_name\": \"An\"}"
                                << "qrTrenBill" << "1";
    // Codes are split at commas, trimmed and put in upper case, in their given order; "euro" is
    // dropped.
    QTest::newRow("quy_doi") << "{\"quy_doi\": \" khr , thb,euro, usd\"}" << "quyDoi" << "KHR|THB|USD";
    QTest::newRow("quy_doi empty") << "{\"quy_doi\": \"\"}" << "quyDoi" << "";
    QTest::newRow("quy_doi absent") << "{\"x\": 1}" << "quyDoi" << "null";
    // The value of tags_note is itself JSON written as text, hence the double escaping. In the
    // list for "7", " hot " is trimmed, the empty entry is dropped and the number 5 becomes text,
    // which gives hot|5.
    QTest::newRow("tags") << "{\"tags_note\": \"{\\\"7\\\": [\\\" hot \\\", \\\"\\\", 5], \\\"8\\\": \\\"x\\\"}\"}" << "tags7" << "hot|5";
    QTest::newRow("tags entry not a list") << "{\"tags_note\": \"{\\\"7\\\": [], \\\"8\\\": \\\"x\\\"}\"}" << "tags8" << "";
    QTest::newRow("tags no entry") << "{\"tags_note\": \"{\\\"8\\\": [\\\"a\\\"]}\"}" << "tags7" << "";
    // Unreadable inner JSON gives no value, unlike the two rows above, where the object is
    // readable and the answer is an empty list.
    QTest::newRow("tags broken") << "{\"tags_note\": \"{\"}" << "tags7" << "null";
    QTest::newRow("tags not an object") << "{\"tags_note\": \"[1]\"}" << "tags7" << "null";
  }
  void lenientReaders() {
    QFETCH(QString, json);
    QFETCH(QString, getter);
    QFETCH(QString, expected);
    const CaiDatQuan c = CaiDatQuan::tuJson(json);
    // Writes a missing list as "null" and an empty one as "", so that the expected column can tell
    // them apart.
    auto list = [](const std::optional<QStringList>& l) { return l ? l->join('|') : QStringLiteral("null"); };
    // Turns each getter's result into text so that one column type serves all rows; booleans come
    // out as "1" or "0". A row for another getter needs an entry here.
    const QMap<QString, std::function<QString()>> get = {
        {"coVat", [&] { return QString::number(c.coVat()); }},
        {"giamGia", [&] { return QString::number(c.giamGia()); }},
        {"soLienBep", [&] { return QString::number(c.soLienBep()); }},
        {"soLienHoaDon", [&] { return QString::number(c.soLienHoaDon()); }},
        {"phanTramVat", [&] { return QString::number(c.phanTramVat()); }},
        {"luatKhachTu", [&] { return QString::number(c.luatKhachTu()); }},
        {"khoGiay", [&] { return c.khoGiay(); }},
        {"cheDoQuanLy", [&] { return c.cheDoQuanLy(); }},
        {"cheDoBan", [&] { return c.cheDoBan(); }},
        {"loaiHoaDon", [&] { return c.loaiHoaDon(); }},
        {"tienTe", [&] { return c.tienTe(); }},
        {"theoDoiTon", [&] { return QString::number(c.theoDoiTon()); }},
        {"qrTrenBill", [&] { return QString::number(c.qrTrenBill()); }},
        {"quyDoi", [&] { return list(c.quyDoi()); }},
        {"tags7", [&] { return list(c.tagsNote("7")); }},
        {"tags8", [&] { return list(c.tagsNote("8")); }},
    };
    // Without this check a misspelt getter name would yield an empty std::function, and calling
    // that throws.
    QVERIFY(get.contains(getter));
    QCOMPARE(get[getter](), expected);
  }

  // An empty reason means the reduction may go ahead. The password column is separate: a manager
  // reducing an item in the kitchen is not stopped but still needs the password.
  void reductionRules_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("kitchen");
    QTest::addColumn<bool>("manager");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("password");
    QTest::newRow("assistant, change not allowed") << "{\"change_allow\": false}" << false << false << 0 << "quyen" << false;
    QTest::newRow("manager, change not allowed") << "{\"change_allow\": false}" << false << true << 0 << "" << false;
    QTest::newRow("assistant, item in kitchen") << "{}" << true << false << 0 << "bep" << true;
    QTest::newRow("manager, item in kitchen") << "{}" << true << true << 0 << "" << true;
    QTest::newRow("assistant, kitchen changes allowed") << "{\"change_after_kitchen\": 1}" << true << false << 0 << ""
                                                        << true;
    // The limit is inclusive: 30 of 30 minutes passes and 31 does not. It binds managers too,
    // unlike the "quyen" and "bep" reasons, and a limit of 0 switches it off.
    QTest::newRow("30 of 30 minutes") << "{\"change_minutes\": 30}" << false << false << 30 << "" << false;
    QTest::newRow("31 of 30 minutes, manager") << "{\"change_minutes\": 30}" << false << true << 31 << "han" << false;
    QTest::newRow("no limit") << "{\"change_minutes\": 0}" << false << false << 999 << "" << false;
    QTest::newRow("password always") << "{\"change_require_password\": true}" << false << false << 0 << "" << true;
  }
  void reductionRules() {
    QFETCH(QString, json);
    QFETCH(bool, kitchen);
    QFETCH(bool, manager);
    QFETCH(int, minutes);
    QFETCH(QString, reason);
    QFETCH(bool, password);
    const CaiDatQuan c = CaiDatQuan::tuJson(json);
    // No obstacle comes back as nullopt, which value_or turns into the empty text of the reason
    // column.
    QCOMPARE(c.vuongMacKhiBotDon(kitchen, manager, minutes).value_or(QString()), reason);
    QCOMPARE(c.canMatKhauBotDon(kitchen, false), password);
    // With the second argument true the password is needed whatever the row's settings say, even
    // with nothing in the kitchen.
    QVERIFY(c.canMatKhauBotDon(false, true));
  }
};

VP_TEST(CaiDatQuanTest)
#include "cai_dat_quan_test.moc"
