// A gallery: every shared element in each palette and language, drawn into PNG files to look at
// (under VP_SHOT_DIR; nothing in the pictures is checked).
#include <QDir>
#include <QGridLayout>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "await_task.h"
#include "i18n/ngon_ngu.h"
#include "screens/kit/text.h"
#include "pos_app.h"
#include "screens/kit/khung_man_hinh.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nen_sang.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/thong_bao.h"
#include "screens_fixture.h"
#include "base/pref_store.h"
#include "screens/kit/theme.h"
#include "test_registry.h"

namespace {

// Returns a text without a parent; whoever calls this must put it in a layout or hand it to an
// owner. An empty mau skips setMau, so the element keeps the colour it was made with.
Text* chu(const QString& s, int px, QFont::Weight w, Text::MauFn mau = {}) {
  auto* t = new Text(s);
  t->setCo(px);
  t->setDam(w);
  if (mau) t->setMau(std::move(mau));
  return t;
}

// The background function holds copies of tc and colour, so it stays valid after this function
// returns. The colour is therefore fixed when the button is built, unlike the tile colours below,
// which are asked of PosMau on each call.
NutBam* nutChinh(const QString& label, nen_sang::TuyChonODai tc, QColor colour) {
  auto* t = chu(label, 16, QFont::Bold, [] { return QColor(Qt::white); });
  t->setCanh(Qt::AlignCenter);
  t->setContentsMargins(22, 0, 22, 0);
  NutBam::MoTa mt;
  mt.onTap = [] {};
  mt.nenVe = [tc, colour] { return nen_sang::oDaiMau(colour, 12, tc); };
  auto* b = new NutBam(t, mt);
  b->setMinimumHeight(56);
  return b;
}

// The selected flag is fixed at build time, but the unselected colours are read from PosMau
// whenever the functions run. Selected tiles use white for both lines, while the others use two
// strengths of the palette's text colour.
NutBam* oTile(const QString& label, bool selected) {
  auto* col = new QWidget();
  auto* l = new QVBoxLayout(col);
  l->setContentsMargins(14, 12, 14, 12);
  l->addWidget(chu(label, 15, QFont::DemiBold, [selected] { return selected ? QColor(Qt::white) : PosMau::chu(); }));
  l->addWidget(chu("1.250.000", 13, QFont::Normal, [selected] { return selected ? QColor(Qt::white) : PosMau::chu60(); }));
  NutBam::MoTa mt;
  mt.onTap = [] {};
  mt.nen = [selected] { return selected ? PosMau::tileSel() : PosMau::tile(); };
  mt.bo = 8;
  auto* b = new NutBam(col, mt);
  b->setMinimumSize(150, 84);
  return b;
}

// Builds a new page for each data row. The accent colours are read here by value, so the palette
// must already be switched when this is called.
QWidget* trang() {
  auto* body = new QWidget();
  auto* g = new QVBoxLayout(body);
  g->setContentsMargins(18, 18, 18, 18);
  g->setSpacing(16);
  auto* row = new QHBoxLayout();
  row->setSpacing(14);
  row->addWidget(nutChinh("Sync now", {}, PosMau::accent()));
  row->addWidget(nutChinh("Lock the till", {.dam = true}, PosMau::accent()));
  row->addWidget(nutChinh("Save", {.theoMau = true}, QColor::fromRgb(0xFF16A34A)));
  // Given no handler here, while the page header's save button gets an empty function, so the
  // picture holds both cases.
  row->addWidget(khung_man_hinh::nutLuu(nullptr));
  // The stretch takes the spare width, so the buttons stay together at the left instead of
  // spreading over the page.
  row->addStretch();
  g->addLayout(row);
  auto* tiles = new QHBoxLayout();
  tiles->setSpacing(12);
  tiles->addWidget(oTile("Invoice", false));
  tiles->addWidget(oTile("Printers", true));
  tiles->addWidget(oTile("Theme", false));
  tiles->addWidget(oTile("Language", false));
  tiles->addStretch();
  g->addLayout(tiles);

  auto* cardBody = new QWidget();
  auto* cl = new QVBoxLayout(cardBody);
  cl->setContentsMargins(20, 16, 20, 16);
  cl->setSpacing(10);
  cl->addWidget(chu("Chain code", 14, QFont::Medium, [] { return PosMau::chu70(); }));
  auto* field = new QLineEdit("vantiro-q1");
  field->setMinimumHeight(48);
  cl->addWidget(field);
  auto* hint = chu("The chain code may only contain a-z, 0-9 and \"-\" (3 to 20 characters).", 14, QFont::Normal,
                   [] { return PosMau::chu54(); });
  hint->setXuongDong(true);
  cl->addWidget(hint);
  auto* card = nen_sang::theKinh(cardBody, [] { return PosMau::panel(); }, 18, QMargins(0, 0, 0, 14));
  // Keeps the card from growing across the 1280-wide window.
  card->setMaximumWidth(560);
  g->addWidget(card);
  g->addStretch();
  return body;
}

// The flag on goes both into the menu entry and into its text colour, so a disabled entry cannot
// be drawn as an enabled one. Each call of the entry's function makes a new text from its own copy
// of the label.
QList<mo_nhanh::MucMenu> menu() {
  QList<mo_nhanh::MucMenu> out;
  auto muc = [](const QString& key, const QString& label, bool on) {
    return mo_nhanh::MucMenu{key, [label, on] {
                               auto* t = chu(label, 15, QFont::Medium,
                                             [on] { return on ? PosMau::chu() : PosMau::chu30(); });
                               t->setContentsMargins(18, 12, 18, 12);
                               return t;
                             },
                             on};
  };
  out << muc("sync", "Sync now", true) << muc("printers", "Printers", true) << mo_nhanh::MucMenu::ngan()
      << muc("lock", "Lock the till", true) << muc("theme", "Theme", false)
      << muc("exit", "Exit the application", true);
  return out;
}

}  // namespace

// The temporary folder holds the preference file that language switches are given, which keeps
// them away from the user's real settings. It is removed with the test object.
class GalleryTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

 private slots:
  void initTestCase() { vpNapTaiNguyen(); }
  // The style sheet, colours and language belong to the whole process, so they are put back for
  // tests that run later in it.
  void cleanupTestCase() {
    qApp->setStyleSheet(QString());
    PosMau::dat(BoMau::toi());
    PrefStore prefs(dir_.filePath("p.json"));
    awaitTask(NgonNgu::doi("en", prefs));
  }

  // Three palettes times two languages make six rows. Row "toi-en" writes toi-en-page.png,
  // toi-en-menu.png and toi-en-notices.png.
  void gallery_data() {
    QTest::addColumn<QString>("palette");
    QTest::addColumn<QString>("lang");
    for (const char* p : {"toi", "thanchi", "sang"})
      for (const char* l : {"en", "vi"}) QTest::newRow(qPrintable(QString("%1-%2").arg(p, l))) << p << l;
  }
  void gallery() {
    QFETCH(QString, palette);
    QFETCH(QString, lang);
    // Comes before anything is built, because trang() and the menu call below copy colours out of
    // the palette in force.
    PosMau::datTheoMa(palette);
    // The app shell's palette and style, as in the program.
    qApp->setPalette(PosApp::buildPalette());
    qApp->setStyleSheet(PosApp::buildStyleSheet());
    PrefStore prefs(dir_.filePath("p.json"));
    // Waits for the switch to finish, so the widgets below are built in the row's language.
    awaitTask(NgonNgu::doi(lang, prefs));
    const QString stem = vpThuMucAnh() + "/" + palette + "-" + lang;

    QWidget w;
    auto* l = new QVBoxLayout(&w);
    l->setContentsMargins(0, 0, 0, 0);
    // Kept in a variable because the menu is opened with this button further down.
    auto* menuBtn = khung_man_hinh::nutKhung("Settings", [] {});
    auto* page = new KhungManHinh("Printers", trang(), {menuBtn, khung_man_hinh::nutLuu([] {})});
    l->addWidget(page);
    QVERIFY(vpCuaSo(w, QSize(1280, 800)));
    // Lets pending layout and paint events run before the picture is taken.
    QCoreApplication::processEvents();
    QVERIFY(w.grab().save(stem + "-page.png"));

    // The task ends only when the menu closes, so it is held here and awaited after the picture;
    // awaiting it at once would wait for a tap that never comes.
    auto m = mo_nhanh::menuNhanh(&w, menu(), PosMau::panel2(), menuBtn, PosMau::line());
    QCoreApplication::processEvents();
    QVERIFY(w.grab().save(stem + "-menu.png"));
    // Closing with no value makes the task give an empty result, checked next, and clears the menu
    // away before the notices are drawn.
    mo_nhanh::LopHop::tren(&w)->dong(std::nullopt);
    QVERIFY(!awaitTask(std::move(m)));

    // The three notices differ on purpose: one with a level, a required confirmation and a link,
    // one with another level and a sender, and one with only a title and body.
    const auto notices = thong_bao_hq::docDs(nlohmann::ordered_json::parse(
        "[{\"id\":1,\"title\":\"Bảng giá mới từ thứ Hai\",\"body\":\"Giá đồ uống tăng 5.000đ. Vui lòng cập nhật "
        "thực đơn treo tại quầy.\",\"level\":\"khan\",\"must_confirm\":true,\"button_url\":\"https://vantiro.example\"},"
        "{\"id\":2,\"title\":\"Bảo trì máy chủ\",\"body\":\"22:00 - 23:00\",\"level\":\"canh_bao\",\"from\":\"system\"},"
        "{\"id\":3,\"title\":\"Chúc mừng sinh nhật quán\",\"body\":\"Cảm ơn cả đội!\"}]"));
    auto n = thong_bao::hienThongBao(&w, notices);
    QCoreApplication::processEvents();
    QVERIFY(w.grab().save(stem + "-notices.png"));
    // The first notice is unconfirmed, which holds back the dialog's own close button, so the
    // layer is closed from code.
    mo_nhanh::LopHop::tren(&w)->dong(std::nullopt);
    // Awaited while w still exists, so the task does not outlive the window it was given.
    awaitTask(std::move(n));
  }
};
VP_TEST(GalleryTest)
#include "gallery_test.moc"
