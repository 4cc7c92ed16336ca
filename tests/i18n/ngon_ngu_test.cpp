/*
 * Checks switching the interface language and looking up texts: a case puts a language in force
 * through a PrefStore in a temporary folder, then compares translated, filled or counted texts
 * with exact strings. The language in force and the lookup cache are shared by the whole process,
 * so a case sets the language it needs and cleanup puts English back afterwards. The later cases
 * watch the cache size, the change signal and what reaches the settings file, also when the file
 * is damaged or the write is refused.
 */
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "i18n/ngon_ngu.h"
#include "base/ghi_dia.h"
#include "base/pref_store.h"
#include "gioi_han_tep.h"
#include "test_registry.h"

namespace {
// The result can be passed in again as inner, which builds the nested texts of the "levels" rows.
QString xoa(const QString& inner) { return QStringLiteral("Delete template \"%1\"?").arg(inner); }
// The expected twin of xoa; a row nests it as deep as the lookup translates.
QString xoaVi(const QString& inner) { return QStringLiteral("Xoá mẫu \"%1\"?").arg(inner); }
}  // namespace

class NgonNguTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

  // The switch is a task, so it is awaited before ma() is read. Each call opens its own PrefStore
  // on lang.json, apart from the files the storage cases use.
  void datMa(const QString& code) {
    PrefStore prefs(dir_.filePath("lang.json"));
    awaitTask(NgonNgu::doi(code, prefs));
    QCOMPARE(NgonNgu::ma(), code);
  }

 private slots:
  // Qt Test runs this after each data row too, so no row inherits Vietnamese from the one before.
  void cleanup() { datMa("en"); }

  void dich_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("en unchanged") << "en" << "Invoice" << "Invoice";
    QTest::newRow("exact") << "vi" << "Invoice" << "Hoá đơn";
    QTest::newRow("pattern") << "vi" << "At most 20 templates." << "Tối đa 20 mẫu.";
    QTest::newRow("blanks kept") << "vi" << "  Invoice " << "  Hoá đơn ";
    QTest::newRow("tab and newline around") << "vi" << "\tNo.\n" << "\tSTT\n";
    QTest::newRow("two lines") << "vi" << "Invoice\nNo." << "Hoá đơn\nSTT";
    // Lines are looked up one by one: a line without an entry stays and does not hold back its
    // neighbour.
    QTest::newRow("lines, one unknown") << "vi" << "Invoice\nZebra" << "Hoá đơn\nZebra";
    QTest::newRow("nested part") << "vi" << xoa("Invoice") << xoaVi("Hoá đơn");
    QTest::newRow("three levels") << "vi" << xoa(xoa(xoa("Invoice"))) << xoaVi(xoaVi(xoaVi("Hoá đơn")));
    // Translation goes three levels deep. The fourth xoa stays wholly English, even "Invoice",
    // which has an entry of its own.
    QTest::newRow("fourth level stays") << "vi" << xoa(xoa(xoa(xoa("Invoice"))))
                                        << xoaVi(xoaVi(xoaVi(xoa("Invoice"))));
    // The slashes and the colon inside the address must not be taken for separators.
    QTest::newRow("address kept") << "vi" << "Check the cable / wifi. Server: https://a.example/x"
                                  << "Kiểm tra dây mạng / wifi. Máy chủ: https://a.example/x";
    // "zone" has no entry and stays, while the items beside it, the commas and the closing full
    // stop come out right.
    QTest::newRow("list part item by item") << "vi" << "Please check: Account, Store code, zone."
                                            << "Vui lòng kiểm tra: Tài khoản, Mã cửa hàng, zone.";
    QTest::newRow("unknown") << "vi" << "Zebra crossing" << "Zebra crossing";
    QTest::newRow("blank only") << "vi" << "   " << "   ";
    QTest::newRow("no letters") << "vi" << "12:30" << "12:30";
    QTest::newRow("empty") << "vi" << "" << "";
    QTest::newRow("case matters") << "vi" << "invoice" << "invoice";
    // The store LAN's texts are composed in English on any terminal (the store server's reasons
    // too) and translated where they are shown, their parts with them.
    QTest::newRow("store server reason, part translated")
        << "vi" << "Table 5 was already paid on POS 2, invoice BL.1" << "Bàn 5 đã được thanh toán trên POS 2, hoá đơn BL.1";
    QTest::newRow("lamp, two lines")
        << "vi" << "This computer is the store server — 2 other device(s) connected\nPort 11386 is busy (in use). Is another copy of the app running?"
        << "Máy này là máy chủ quán — 2 máy khác đang nối\nCổng 11386 đang bị dùng (in use). Có phải một bản khác của ứng dụng đang chạy?";
  }
  void dich() {
    QFETCH(QString, lang);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    datMa(lang);
    QCOMPARE(NgonNgu::dich(input), expected);
    QCOMPARE(NgonNgu::dich(input), expected);  // again, from the cache
  }

  void tr_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("en fills") << "en" << "At most {0} templates." << QVariantList{5} << "At most 5 templates.";
    QTest::newRow("vi exact key") << "vi" << "At most {0} templates." << QVariantList{5} << "Tối đa 5 mẫu.";
    // An index beyond the arguments leaves its placeholder visible instead of an empty gap.
    QTest::newRow("missing index kept") << "en" << "{0} and {1} of {2}" << QVariantList{"a", "b"} << "a and b of {2}";
    QTest::newRow("null is empty") << "en" << "[{0}]" << QVariantList{QVariant()} << "[]";
    QTest::newRow("no args translates") << "vi" << "  Invoice" << QVariantList{} << "  Hoá đơn";
    // With arguments the key must match exactly: the leading blank misses the entry, so the
    // English text is filled. Without arguments, as in the row above, blanks are set aside and
    // kept.
    QTest::newRow("args: no trimming") << "vi" << " At most {0} templates." << QVariantList{5}
                                       << " At most 5 templates.";
    QTest::newRow("repeated") << "en" << "{0}{0}" << QVariantList{"x"} << "xx";
  }
  void tr() {
    QFETCH(QString, lang);
    QFETCH(QString, text);
    QFETCH(QVariantList, args);
    QFETCH(QString, expected);
    datMa(lang);
    QCOMPARE(ngon_ngu::tr(text, args), expected);
  }

  // One helper gives a count its noun: the one-form for exactly 1, the other for any other count,
  // in both languages; further arguments fill both forms.
  void soNhieu_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<double>("n");
    QTest::addColumn<QString>("expected");
    QTest::newRow("en one") << "en" << 1.0 << "1 item";
    QTest::newRow("en zero") << "en" << 0.0 << "0 items";
    QTest::newRow("en two") << "en" << 2.0 << "2 items";
    QTest::newRow("en fraction") << "en" << 1.5 << "1.5 items";
    // Written in full: Qt's default number format, with six significant digits, would give
    // 1.23457e+06.
    QTest::newRow("en large") << "en" << 1234567.0 << "1234567 items";
    QTest::newRow("vi one") << "vi" << 1.0 << "1 món";
    QTest::newRow("vi two") << "vi" << 2.0 << "2 món";
  }
  void soNhieu() {
    QFETCH(QString, lang);
    QFETCH(double, n);
    QFETCH(QString, expected);
    datMa(lang);
    QCOMPARE(ngon_ngu::soNhieu(n, "1 item", "{0} items"), expected);
    // Kept in English and shown later through dich.
    const QString goc = ngon_ngu::soNhieuGoc(n, "1 item", "{0} items");
    // Turns the Vietnamese expectation back into English: "2 món" becomes "2 items", "1 món"
    // becomes "1 item". English rows hold no "món" and pass unchanged.
    QCOMPARE(goc, QString(expected).replace("món", n == 1 ? "item" : "items"));
    QCOMPARE(NgonNgu::dich(goc), expected);
    // {0} is the count and the extra arguments start at {1}; here the one-form takes the count
    // from {0} too.
    QCOMPARE(ngon_ngu::soNhieu(n, "{0} item · {1}", "{0} items · {1}", {"$9.00"}), expected + " · $9.00");
  }

  void trN() {
    datMa("vi");
    // No text in gives no text out, not an empty string.
    QVERIFY(!ngon_ngu::trN(std::nullopt));
    QCOMPARE(*ngon_ngu::trN(QString("No.")), QString("STT"));
  }

  void cache() {
    datMa("vi");
    // Later counts are measured against this, so the case does not rely on an empty cache.
    const int before = NgonNgu::soMucNho();
    // Texts without letters take no place in the cache, so amounts and times cannot crowd it.
    NgonNgu::dich("1.250.000");
    NgonNgu::dich("08:45 - 10/12");
    QCOMPARE(NgonNgu::soMucNho(), before);
    NgonNgu::dich("Invoice");
    QCOMPARE(NgonNgu::soMucNho(), before + 1);
    // Ten more distinct texts than the limit: the size must stay bounded, yet not end at zero.
    for (int i = 0; i < NgonNgu::kNhoToiDa + 10; ++i) NgonNgu::dich(QStringLiteral("Item %1").arg(i));
    QVERIFY(NgonNgu::soMucNho() <= NgonNgu::kNhoToiDa + 1);
    QVERIFY(NgonNgu::soMucNho() > 0);
    // A switch empties the cache.
    datMa("en");
    QCOMPARE(NgonNgu::soMucNho(), 0);
  }

  void storedLanguage() {
    const QString file = dir_.filePath("stored.json");
    {
      PrefStore prefs(file);
      QSignalSpy spy(&NgonNgu::chung(), &NgonNgu::maDoi);
      awaitTask(NgonNgu::doi("fr", prefs));  // unknown: nothing
      awaitTask(NgonNgu::doi("en", prefs));  // in force: nothing
      QCOMPARE(spy.count(), 0);
      // The first real change: the signal comes once, and the code is stored as well as in force.
      awaitTask(NgonNgu::doi("vi", prefs));
      QCOMPARE(spy.count(), 1);
      QCOMPARE(awaitTask(prefs.getString(NgonNgu::kKhoa)).value_or(""), QString("vi"));
      QVERIFY(NgonNgu::laViet());
    }
    // Writes to lang.json, so stored.json still holds "vi" for the fresh store below to load.
    datMa("en");
    {
      PrefStore prefs(file);
      awaitTask(NgonNgu::tai(prefs));
      QCOMPARE(NgonNgu::ma(), QString("vi"));
    }
    datMa("en");
    // A damaged store or an unknown stored code leaves the language.
    QFile bad(dir_.filePath("bad.json"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("{not json");
    // Closing flushes the text to disk before the store reads it.
    bad.close();
    {
      PrefStore prefs(bad.fileName());
      awaitTask(NgonNgu::tai(prefs));
      QCOMPARE(NgonNgu::ma(), QString("en"));
    }
    {
      PrefStore prefs(dir_.filePath("fr.json"));
      // Written straight to the store, since doi ignores a code it does not know.
      awaitTask(prefs.setString(NgonNgu::kKhoa, "fr"));
      awaitTask(NgonNgu::tai(prefs));
      QCOMPARE(NgonNgu::ma(), QString("en"));
    }
  }

  // A choice the store refuses holds for this run and is answered with the store's error (the
  // sign-in screen says it), never taken for stored; one it takes answers none.
  void refusedChoiceHoldsAndIsAnswered() {
    ghi_dia::xoaHet();
    // The write-error state outlives this case, so it is also cleared when a failed check returns
    // early.
    const auto clean = qScopeGuard([] { ghi_dia::xoaHet(); });
    const QString file = dir_.filePath("refused.json");
    PrefStore prefs(file);
    std::optional<PrefError> loi;
    {
      // The limit holds only in this block; the later switch to English must be able to write.
      GioiHanTep han(4);
      loi = awaitTask(NgonNgu::doi("vi", prefs));
    }
    QVERIFY(loi && loi->ghi);
    QVERIFY(NgonNgu::laViet());
    // A new store reads the file itself, so a value held only in the memory of prefs would not
    // count.
    QCOMPARE(awaitTask(PrefStore(file).getString(NgonNgu::kKhoa)), std::nullopt);
    QVERIFY(ghi_dia::dangLoi(ghi_dia::kCaiDat));
    // Vietnamese is in force, so this is a real change and does write; the next check finds "en"
    // in the file.
    QVERIFY(!awaitTask(NgonNgu::doi("en", prefs)));
    QCOMPARE(awaitTask(PrefStore(file).getString(NgonNgu::kKhoa)), std::optional<QString>("en"));
  }
};
VP_TEST(NgonNguTest)
#include "ngon_ngu_test.moc"
