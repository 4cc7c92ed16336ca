/*
 * Draws the hotel room board, one tile per room under its floor, and runs what a tap on a tile, an
 * arrival chip or the Bookings button starts. When the board model signals a change, veLai
 * rebuilds the bars, matches tiles to rooms by id and ends in veLaiPhong, which picks the page and
 * the tiles that pass; a search text or filter change goes to veLaiPhong without touching the
 * tiles' data. The actions are coroutines that open their dialogs through mo and then mostly have
 * the board read again. The screen can be gone after a wait, so they test a guarded pointer before
 * using it again.
 */
#include "screens/hotel/man_hinh_phong.h"

#include <algorithm>
#include <vector>

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/ky_tu_dieu_khien.h"
#include "base/notifier.h"
#include "hotel/folio.h"
#include "hotel/ghi_phong.h"
#include "i18n/ngon_ngu.h"
#include "screens/kit/dong_goi.h"
#include "screens/hotel/hop_nhan_phong.h"
#include "screens/hotel/dat_phong.h"
#include "screens/hotel/kit_phong.h"
#include "screens/kit/bo_cuc.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/kit/vong_xoay.h"
#include "screens/pos_screen/phan_tu.h"

using namespace man_hinh_phong;
using bieu_tuong::Ma;

namespace {

Text* chu(const QString& t, int px, QFont::Weight w, std::function<QColor()> mau) {
  return phan_tu::chu(t, px, w, std::move(mau));
}

QColor trongSuot(QColor c, qreal a) {
  c.setAlphaF(a);
  return c;
}

// A tab of the floor bar and of the filters.
NutBam* oTab(const QString& label, bool chon, std::function<void()> bam) {
  // The chosen state is fixed when the tab is built, while the colours are looked up at drawing
  // time. A change of choice therefore needs the whole bar built again, which is what the tap
  // handlers of veThanhTang and veThanhSo do.
  Text* t = chu(label, 13, QFont::Bold, [chon] { return chon ? QColor(Qt::white) : PosMau::chu70(); });
  t->setContentsMargins(12, 6, 12, 6);
  NutBam::MoTa mt;
  mt.onTap = std::move(bam);
  mt.nenVe = [chon] {
    TrangTri d;
    d.nen = chon ? PosMau::accent() : PosMau::tile();
    d.bo = 10;
    if (!chon) d.vien = PosMau::line();
    return d;
  };
  mt.bo = 10;
  auto* n = new NutBam(t, mt);
  n->setObjectName(QStringLiteral("tab-") + label);
  n->setProperty("chon", chon);
  return n;
}

// Rooms whose floor text is empty form a group of their own, titled "Other rooms".
QString tenTang(const QString& t) {
  return t.isEmpty() ? NgonNgu::dich(QStringLiteral("Other rooms")) : ngon_ngu::tr(QStringLiteral("Floor {0}"), {t});
}

// Gives each group booking a steady colour computed from its id alone: id 1 has hue 47, id 8 has
// 376 % 360 = 16. Since 47 and 360 share no factor, 360 consecutive ids get different hues. The
// added 360 brings a negative remainder back into 0..359, as the hue must not be below 0.
QColor mauDoan(qint64 donId) {
  const int hue = int(((donId * 47) % 360 + 360) % 360);
  return QColor::fromHslF(hue / 360.0, 0.7, 0.5);
}

}  // namespace

// ---- OPhongVe -------------------------------------------------------------------------------

OPhongVe::OPhongVe(QWidget* parent) : QWidget(parent), long_(new QTimer(this)) {
  // ve lays its lines out for this size: less the 10 and 8 px margins, the text has 130 x 100 px.
  setFixedSize(150, 116);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  long_->setSingleShot(true);
  long_->setInterval(500);
  connect(long_, &QTimer::timeout, this, [this] {
    // Set before the callback runs, so that a release arriving while a dialog is being opened is
    // already known to end a hold.
    longFired_ = true;
    if (onLongPress) onLongPress();
  });
}

// Gives the tile new room data or a new selected state. The kept picture is dropped without
// comparing old and new, so callers that know nothing changed should not call it, as setLuotOChon
// does.
void OPhongVe::datPhong(const OPhong& p, bool chon) {
  p_ = p;
  chuTim_ = p.chuTim();
  chon_ = chon;
  setObjectName(QStringLiteral("phong-") + p.so);
  QString tip;
  // The group of the guest in the room goes before that of the arriving one. With nullopt as one
  // branch the expression yields a temporary copy, which the const reference keeps alive until the
  // end of the method.
  const std::optional<NhomDoan>& d = p.luot && p.luot->doan ? p.luot->doan : p.khachDen ? p.khachDen->doan : std::nullopt;
  if (d)
    tip = ngon_ngu::soNhieu(double(d->soPhong), QStringLiteral("Group booking {1} · 1 room"),
                            QStringLiteral("Group booking {1} · {0} rooms"), {d->ma});
  setToolTip(tip);
  boAnh();
}

void OPhongVe::setMo(bool mo) {
  // veLaiPhong calls this for all the tiles on each search keystroke. Without this return every
  // keystroke would throw away the kept pictures and draw the tiles again.
  if (mo_ == mo) return;
  mo_ = mo;
  boAnh();
}

void OPhongVe::boAnh() {
  // A repaint alone would show the old picture again. Taking it out of the cache and resetting the
  // key makes the next paintEvent draw a new one.
  QPixmapCache::remove(anh_);
  anh_ = {};
  update();
}

void OPhongVe::changeEvent(QEvent* e) {
  // Texts, fonts and colours are baked into the picture, so these changes make it out of date.
  if (e->type() == QEvent::FontChange || e->type() == QEvent::LanguageChange || e->type() == QEvent::PaletteChange)
    boAnh();
  QWidget::changeEvent(e);
}

void OPhongVe::enterEvent(QEnterEvent* e) {
  if (onTruoc) onTruoc();
  QWidget::enterEvent(e);
}

void OPhongVe::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Called on the press as well as on hover, because a touch may come with no hover before it.
  // veLai uses it to start loading the folio of the stay ahead of the tap.
  if (onTruoc) onTruoc();
  longFired_ = false;
  long_->start();
}

void OPhongVe::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // A release counts as a tap only while the hold timer is still running. After 300 ms it is
  // active and onTap runs; after 600 ms it has fired and the release is ignored. A release with no
  // press on this tile finds the timer stopped and is ignored too.
  const bool wasLong = longFired_ || !long_->isActive();
  long_->stop();
  // A finger or mouse that slid off the tile before letting go does not tap it.
  if (!wasLong && rect().contains(e->position().toPoint()) && onTap) onTap();
}

void OPhongVe::paintEvent(QPaintEvent*) {
  // A search keystroke shows tiles again unchanged: they are drawn from their kept picture.
  const qreal dpr = devicePixelRatioF();
  // Lists what the picture depends on besides the room, the selection and the dimming, which go
  // through boAnh: palette, language, font, pixel ratio and size. The separator keeps neighbouring
  // parts from running together into the same key. Anything new that ve reads from outside the
  // tile must be added here or call boAnh.
  const QString khoa = PosMau::bo().ten + QChar(0x1f) + NgonNgu::ma() + QChar(0x1f) + font().key() + QChar(0x1f) +
                       QString::number(dpr) + QChar(0x1f) + QString::number(width()) + QLatin1Char('x') +
                       QString::number(height());
  QPixmap anh;
  // The lookup also fails when the cache has dropped the picture to make room, so a miss is normal
  // and only costs one drawing.
  if (khoa != khoaAnh_ || !QPixmapCache::find(anh_, &anh)) {
    // The pixmap is sized in device pixels, 300 x 232 at a ratio of 2. Setting the ratio on it
    // lets ve go on working in the tile's logical 150 x 116.
    anh = QPixmap(size() * dpr);
    anh.setDevicePixelRatio(dpr);
    anh.fill(Qt::transparent);
    {
      QPainter g(&anh);
      ve(g);
    }
    // The cache keeps the pictures of three windows full of tiles besides what else it holds: a
    // search that shows tiles again then finds them drawn (its default 10 MB holds about two).
    const QSize cua = window()->size();
    // Tiles that fit the window, rounded up, with the 8 px gap between them. A window of 1280 x
    // 800 gives (1280 / 158 + 1) * (800 / 124 + 1) = 9 * 7 = 63.
    const qint64 moiCua = qint64(cua.width() / (width() + 8) + 1) * (cua.height() / (height() + 8) + 1);
    // At a ratio of 1 a picture takes 150 * 116 * 4 / 1024 = 67 KB, so 63 tiles ask for 10240 + 63
    // * 3 * 67 = 22903 KB. The 65536 KB cap bounds large windows on dense screens.
    const qint64 kb = std::min<qint64>(10240 + moiCua * 3 * (qint64(anh.width()) * anh.height() * 4 / 1024), 65536);
    // The cache is shared by the whole application, so its limit is raised here and not lowered.
    if (QPixmapCache::cacheLimit() < kb) QPixmapCache::setCacheLimit(int(kb));
    // When only the key text changed, the old picture may still be in the cache; it would take up
    // room there with nobody holding its key.
    QPixmapCache::remove(anh_);
    anh_ = QPixmapCache::insert(anh);
    khoaAnh_ = khoa;
  }
  QPainter p(this);
  p.drawPixmap(0, 0, anh);
}

// Paints the tile from top to bottom: card, head line, then the lines placed by the running y, and
// last the booking pill. The order matters, since each part starts where y was left by the one
// before.
void OPhongVe::ve(QPainter& g) {
  g.setRenderHint(QPainter::Antialiasing);
  if (mo_) g.setOpacity(0.55);
  const TrangThaiPhong st = p_.trangThai();
  const QColor fill = mauPhong(st);
  const QColor ink = PosMau::chuTren(fill);
  const QColor ink2 = trongSuot(ink, 0.78);
  const qreal bw = chon_ ? 3.5 : 1.4;
  // A pen draws half its width on either side of the path. Moving the rectangle in by half, 1.75
  // px for a selected tile, keeps the whole border inside the tile.
  const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
  QPainterPath path;
  path.addRoundedRect(r, 12, 12);
  g.fillPath(path, fill);
  g.setPen(QPen(chon_ ? PosMau::accent() : vienPhong(st), bw));
  g.drawPath(path);

  const QRect in = rect().adjusted(10, 8, -10, -8);
  g.setClipRect(in);
  QFont f = font();
  auto dat = [&](int px, QFont::Weight w) {
    f.setPixelSize(px);
    f.setWeight(w);
    g.setFont(f);
  };
  // Head line: number, group badge, type at the right.
  dat(20, QFont::Black);
  g.setPen(ink);
  const QFontMetrics fmSo(f);
  // Drawing at a point places the baseline there, hence the added ascent. The number is drawn in
  // full, and the badge and room type share what is left of the line.
  g.drawText(QPoint(in.left(), in.top() + fmSo.ascent()), p_.so);
  int x = in.left() + fmSo.horizontalAdvance(p_.so) + 6;
  const std::optional<NhomDoan>& d = p_.luot && p_.luot->doan ? p_.luot->doan : p_.khachDen ? p_.khachDen->doan : std::nullopt;
  if (d) {
    dat(11, QFont::Bold);
    const QString b = QStringLiteral("👥") + QString::number(d->soPhong);
    const int w = QFontMetrics(f).horizontalAdvance(b) + 10;
    const QRectF br(x, in.top() + 3, w, 17);
    QPainterPath bp;
    bp.addRoundedRect(br, 8, 8);
    g.fillPath(bp, mauDoan(d->donId));
    g.setPen(Qt::white);
    g.drawText(br, Qt::AlignCenter, b);
    x += w + 6;
  }
  dat(11, QFont::Normal);
  g.setPen(ink2);
  const QFontMetrics fmNho(f);
  // A long number with a badge can push x past the right edge; the lower bound of 0 keeps the
  // width from going negative.
  const QString hang = fmNho.elidedText(p_.hang, Qt::ElideRight, std::max(0, in.right() - x));
  g.drawText(QRect(x, in.top(), in.right() - x, fmSo.height()), Qt::AlignRight | Qt::AlignBottom, hang);

  int y = in.top() + fmSo.height() + 2;
  // Draws one text at y and moves y below it. A single line is cut with an ellipsis; with maxLines
  // above 1 the text wraps in a box of that height, and y moves by the height used, so a short
  // reason with maxLines 2 takes one line only. It leaves f at its own size, so code that measures
  // afterwards must call dat first.
  auto dong = [&](const QString& t, int px, QFont::Weight w, const QColor& c, int maxLines = 1) {
    dat(px, w);
    g.setPen(c);
    const QFontMetrics fm(f);
    if (maxLines <= 1) {
      g.drawText(QPoint(in.left(), y + fm.ascent()), fm.elidedText(t, Qt::ElideRight, in.width()));
      y += fm.height();
      return;
    }
    const QRect box(in.left(), y, in.width(), fm.height() * maxLines);
    const QRect used = fm.boundingRect(box, Qt::TextWordWrap, t);
    g.drawText(box, Qt::TextWordWrap, t);
    y += std::min(used.height(), box.height());
  };
  if (!p_.luot) {
    if (p_.khoa) {
      dong(NgonNgu::dich(QStringLiteral("Locked")), 13, QFont::Bold, ink);
      if (p_.lyDoKhoa && !p_.lyDoKhoa->isEmpty()) dong(ky_tu_dieu_khien::coLap(*p_.lyDoKhoa), 11, QFont::Normal, ink2, 2);
    } else {
      dong(NgonNgu::dich(p_.tenBuong), 13, QFont::DemiBold, ink);
      // A clean room with an arrival gets no hint here; the booking pill drawn at the end takes
      // that place.
      if (p_.sach() && !p_.khachDen) dong(NgonNgu::dich(QStringLiteral("Tap to check in")), 11, QFont::Normal, ink2);
      else if (!p_.sach()) dong(NgonNgu::dich(QStringLiteral("Tap to change status")), 11, QFont::Normal, ink2);
    }
  } else {
    const LuotO& l = *p_.luot;
    // An overdue stay keeps its last line for "Past due-out": what comes before is cut above it.
    int dayQuaHan = in.bottom() + 1;
    if (l.quaHan) {
      dat(11, QFont::Bold);
      dayQuaHan -= QFontMetrics(f).height();
      g.setClipRect(QRect(in.left(), in.top(), in.width(), dayQuaHan - in.top()));
    }
    dong(l.khach.isEmpty() ? NgonNgu::dich(QStringLiteral("(no name)")) : ky_tu_dieu_khien::coLap(l.khach), 13, QFont::Bold, ink);
    // An overdue stay whose "due" goes under its amount has no room for the kind line as well:
    // the balance due and the due-out time are what the tile must show whole.
    bool dueXuong = false;
    // Measures ahead whether "due" will fit beside the total. The fonts and the 6 px gap must stay
    // equal to those used for drawing further down, or the kind line is dropped or kept wrongly.
    // With a total 80 px wide and a "due" of 50 px, 10 + 80 + 6 + 50 = 146 passes the right edge
    // at 139, so it goes below.
    if (!l.loi && l.tong && l.daThu && *l.daThu > 0) {
      dat(16, QFont::ExtraBold);
      const int wTong = QFontMetrics(f).horizontalAdvance(tien(*l.tong)) + 6;
      dat(11, QFont::Normal);
      dueXuong = in.left() + wTong + QFontMetrics(f).horizontalAdvance(ngon_ngu::tr(QStringLiteral("due {0}"), {tien(l.conLai.value_or(0))})) >
                 in.right();
    }
    if (!(l.quaHan && dueXuong)) dong(NgonNgu::dich(l.tenKieu) + QStringLiteral(" · ") + gio(l.tuLuc), 11, QFont::Normal, ink2);
    // An error text of the stay takes the place of the amounts, in the overdue colour and on up to
    // two lines.
    if (l.loi) {
      dong(*l.loi, 11, QFont::Bold, vienPhong(TrangThaiPhong::quaGio), 2);
    } else if (l.tong) {
      dat(16, QFont::ExtraBold);
      g.setPen(ink);
      const QFontMetrics fm(f);
      const QString t = tien(*l.tong);
      g.drawText(QPoint(in.left(), y + fm.ascent()), t);
      int xx = in.left() + fm.horizontalAdvance(t) + 6;
      QString due;
      if (l.daThu && *l.daThu > 0) due = ngon_ngu::tr(QStringLiteral("due {0}"), {tien(l.conLai.value_or(0))});
      dat(11, QFont::Normal);
      const QFontMetrics fs(f);
      const int dueW = due.isEmpty() ? 0 : fs.horizontalAdvance(due);
      // The mark of a changed kind gets only the space between the total and "due", less 4 px, and
      // is shortened to fit, so the amounts are not drawn over.
      if (l.doiSang) {
        g.setPen(ink2);
        const QString s = fs.elidedText(QStringLiteral("→ ") + NgonNgu::dich(*l.doiSang), Qt::ElideRight,
                                        std::max(0, in.right() - xx - dueW - 4));
        g.drawText(QPoint(xx, y + fm.ascent()), s);
      }
      // "due" at the right end of the amounts line, or under it when the line is full.
      const bool xuong = !due.isEmpty() && xx + dueW > in.right();
      if (!due.isEmpty()) {
        g.setPen(ink);
        const int yd = xuong ? y + fm.height() + fs.ascent() : y + fm.ascent();
        g.drawText(QPoint(in.right() - dueW, yd), due);
      }
      y += fm.height() + (xuong ? fs.height() : 0);
    }
    if (l.quaHan) {
      // Whole, on one line: a smaller size where the tile is too narrow for it.
      g.setClipRect(in);
      // Lines above may have run past the reserved strip, where the clip cut them. Pulling y back
      // puts the last line inside the strip in any case.
      y = std::min(y, dayQuaHan);
      const QString t = ngon_ngu::tr(QStringLiteral("Past due-out {0}"), {gio(l.hanTra)});
      int px = 11;
      // The loop head does all the work: dat sets the font that the condition then measures. A
      // text too wide at 11 and 10 px that fits at 9 is drawn at 9. It stops at 8 px, where dong
      // shortens what still does not fit.
      for (dat(px, QFont::Bold); px > 8 && QFontMetrics(f).horizontalAdvance(t) > in.width(); dat(--px, QFont::Bold)) {
      }
      dong(t, px, QFont::Bold, QColor::fromRgba(PosMau::bo().sang ? 0xFFB91C1C : 0xFFFCA5A5));
    }
  }
  // An overdue stay uses the bottom line for its due-out time, so the next booking is not shown on
  // that tile.
  if (p_.khachDen && (!p_.luot || !p_.luot->quaHan)) {
    dat(10, QFont::DemiBold);
    const QFontMetrics fm(f);
    const QString t = fm.elidedText(
        ngon_ngu::tr(QStringLiteral("Booked · {0} · {1}"), {ky_tu_dieu_khien::coLap(p_.khachDen->khach), gio(p_.khachDen->denLuc)}),
        Qt::ElideRight, in.width() - 10);
    // The pill follows the text but is held up so that its lower edge does not pass the inner
    // area. On a full tile it covers the end of the last line instead of being cut off.
    const QRectF br(in.left(), std::min<qreal>(y + 2, in.bottom() - fm.height() - 4), fm.horizontalAdvance(t) + 10,
                    fm.height() + 4);
    QPainterPath bp;
    bp.addRoundedRect(br, 7, 7);
    g.fillPath(bp, QColor(255, 255, 255, PosMau::bo().sang ? 178 : 36));
    g.setPen(ink);
    g.drawText(br, Qt::AlignCenter, t);
  }
}

// ---- ManHinhPhong ---------------------------------------------------------------------------

ManHinhPhong::ManHinhPhong(ThamSo thamSo, QWidget* parent)
    : QWidget(parent), ts_(std::move(thamSo)), bang_(new BangPhong(*ts_.api, ts_.khoaNho, {}, this)) {
  // The board was just built from *ts_.api, so the caller must give a valid api. The widgets are
  // built once here; later updates change their texts, contents and visibility.
  setObjectName(QStringLiteral("manHinhPhong"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  thanhTang_ = new QWidget();
  // The bar keeps this layout for good, as veThanhTang casts it to QHBoxLayout. The arrivals strip
  // relies on the same.
  new QHBoxLayout(thanhTang_);
  thanhTang_->layout()->setContentsMargins(8, 6, 8, 0);
  thanhTang_->layout()->setSpacing(6);
  col->addWidget(thanhTang_);
  thanhSo_ = new QWidget();
  thanhSo_->setObjectName(QStringLiteral("thanhSo"));
  new DongGoi(thanhSo_, 6, 6);
  thanhSo_->layout()->setContentsMargins(8, 4, 8, 4);
  col->addWidget(thanhSo_);

  daiLoi_ = new The([] { return PosMau::nenLoi(); }, 10);
  daiLoi_->setObjectName(QStringLiteral("daiLoi"));
  auto* dl = new QHBoxLayout(daiLoi_);
  dl->setContentsMargins(12, 8, 8, 8);
  dl->addWidget(phan_tu::icon(Ma::matMang, [] { return PosMau::chuLoi(); }, 20));
  daiLoiChu_ = chu(QString(), 13, QFont::DemiBold, [] { return PosMau::chuLoi(); });
  daiLoiChu_->setXuongDong(true);
  daiLoiChu_->setSoDong(2);
  daiLoiChu_->setTran(Text::Tran::BaCham);
  dl->addWidget(daiLoiChu_, 1);
  nutThuLai_[0] = new Nut(QStringLiteral("Try again"), [this] { app::chayNen(bang_->tai()); });
  dl->addWidget(nutThuLai_[0]);
  col->addWidget(daiLoi_);

  daiKhachDen_ = new QWidget();
  daiKhachDen_->setObjectName(QStringLiteral("daiKhachDen"));
  new QHBoxLayout(daiKhachDen_);
  daiKhachDen_->layout()->setContentsMargins(8, 0, 8, 0);
  col->addWidget(daiKhachDen_);

  than_ = new QStackedWidget();
  // 0: spinner; 1: full-page error; 2: no rooms; 3: no match; 4: the rooms.
  auto* p0 = new QWidget();
  auto* l0 = new QVBoxLayout(p0);
  l0->addWidget(new VongXoay(PosMau::accent(), 32), 0, Qt::AlignCenter);
  than_->addWidget(p0);
  auto* p1 = new QWidget();
  auto* l1 = new QVBoxLayout(p1);
  l1->addStretch();
  l1->addWidget(phan_tu::icon(Ma::matMang, [] { return PosMau::chu38(); }, 46), 0, Qt::AlignHCenter);
  Text* can = chu(QStringLiteral("The room board needs the server."), 16, QFont::Bold, [] { return PosMau::chu(); });
  can->setCanh(Qt::AlignCenter);
  l1->addWidget(can);
  loiTrang_ = chu(QString(), 13, QFont::Normal, [] { return PosMau::chu60(); });
  loiTrang_->setObjectName(QStringLiteral("loiTrang"));
  loiTrang_->setCanh(Qt::AlignCenter);
  loiTrang_->setXuongDong(true);
  l1->addWidget(loiTrang_);
  nutThuLai_[1] = new Nut(QStringLiteral("Try again"), [this] { app::chayNen(bang_->tai()); }, true);
  l1->addWidget(nutThuLai_[1], 0, Qt::AlignHCenter);
  l1->addStretch();
  than_->addWidget(p1);
  // The order of these two texts makes them pages 2 and 3, the numbers veLaiPhong selects by.
  for (const char* msg : {"No rooms yet. Add rooms on the web (Hotel ▸ Settings).", "No room matches this filter."}) {
    Text* t = chu(QString::fromUtf8(msg), 14, QFont::Normal, [] { return PosMau::chu60(); });
    t->setCanh(Qt::AlignCenter);
    than_->addWidget(t);
  }
  cuon_ = new QScrollArea();
  cuon_->setFrameShape(QFrame::NoFrame);
  cuon_->setWidgetResizable(true);
  cuon_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cuon_->viewport()->setAutoFillBackground(false);
  ds_ = new QWidget();
  ds_->setObjectName(QStringLiteral("dsPhong"));
  dsLayout_ = new QVBoxLayout(ds_);
  dsLayout_->setContentsMargins(10, 4, 10, 10);
  dsLayout_->setSpacing(4);
  // This stretch must stay the last item. It keeps few floors at the top, and veLaiPhong inserts
  // hidden sections at count - 1, just before it.
  dsLayout_->addStretch();
  cuon_->setWidget(ds_);
  than_->addWidget(cuon_);
  col->addWidget(than_, 1);

  // The legend.
  auto* legend = new The([] { return PosMau::thanh(); }, 0);
  auto* lg = new QHBoxLayout(legend);
  lg->setContentsMargins(12, 6, 12, 6);
  lg->setSpacing(6);
  // The states are taken by number, 0 to 4, matching the five that bamPhong handles. A new state
  // needs this bound raised to appear in the legend.
  for (int i = 0; i < 5; ++i) {
    const auto st = TrangThaiPhong(i);
    auto* sq = new The([st] { return mauPhong(st); }, 3, [st] { return vienPhong(st); });
    sq->setFixedSize(12, 12);
    lg->addWidget(sq);
    lg->addWidget(chu(tenTrangThai(st), 12, QFont::Normal, [] { return PosMau::chu70(); }));
    lg->addSpacing(8);
  }
  lg->addStretch();
  lg->addWidget(chu(QStringLiteral("Hold a room to change its housekeeping status"), 12, QFont::Normal,
                    [] { return PosMau::chu54(); }));
  col->addWidget(legend);

  // Connected before batDau, so that a change signalled while it starts is not missed. The veLai
  // at the end fills the bars and shows the spinner page while there is no board.
  connect(bang_, &BangPhong::doi, this, &ManHinhPhong::veLai);
  setLamMoi(ts_.lamMoi);
  bang_->batDau();
  veLai();
}

ManHinhPhong::~ManHinhPhong() {
  bang_->dung();
  disconnect(ngheLamMoi_);
}

void ManHinhPhong::setLamMoi(Notifier* lamMoi) {
  // The constructor passes the notifier that ts_ already holds, so comparing the two alone would
  // return before the first connection was made. The test of ngheLamMoi_ lets that call through. A
  // null notifier just ends the old connection.
  if (ngheLamMoi_ && lamMoi == ts_.lamMoi) return;
  disconnect(ngheLamMoi_);
  ts_.lamMoi = lamMoi;
  if (lamMoi) ngheLamMoi_ = connect(lamMoi, &Notifier::changed, this, [this] { app::chayNen(bang_->tai()); });
}

void ManHinhPhong::setTuKhoa(const QString& tuKhoa) {
  if (ts_.tuKhoa == tuKhoa) return;
  ts_.tuKhoa = tuKhoa;
  // The text affects only which tiles pass, so the bars and the tiles' data are left alone.
  veLaiPhong();
}

void ManHinhPhong::setLuotOChon(std::optional<qint64> stayId) {
  if (ts_.luotOChon == stayId) return;
  ts_.luotOChon = stayId;
  for (OPhongVe* o : std::as_const(o_)) {
    const bool chon = o->phong().luot && stayId && o->phong().luot->id == *stayId;
    // Only tiles whose state changes are given data again: going from stay 5 to stay 9 redraws the
    // tiles of those two stays, and the others keep their pictures.
    if (chon != o->chon()) o->datPhong(o->phong(), chon);
  }
}

void ManHinhPhong::bao(const QString& text) {
  if (ts_.bao) ts_.bao(text);
}

// Brings the whole screen in line with the board model. The tiles, dsO_, tenTang_ and the floor
// sections must be up to date before veLaiPhong at the end, which walks them. With no board loaded
// the tiles are left as they are and another page covers them.
void ManHinhPhong::veLai() {
  const BangPhong& b = *bang_;
  const std::optional<SoDoPhong>& sd = b.soDo();
  // Floors first: a selected floor that the board no longer has falls back to all floors.
  QStringList tangs;
  if (sd)
    for (const OPhong& p : sd->dsPhong)
      if (!tangs.contains(p.tang)) tangs.append(p.tang);
  if (bang_->tang && !tangs.contains(*bang_->tang)) bang_->tang.reset();
  // The tabs are built again only when the list of floors changed. The second test serves the
  // first call, when both lists are still empty but the ALL tab does not exist yet.
  if (tangs != cacTang_ || thanhTang_->layout()->count() == 0) {
    cacTang_ = tangs;
    veThanhTang();
  }
  thanhTang_->setVisible(sd && !sd->dsPhong.isEmpty());
  veThanhSo();
  daiLoi_->setVisible(bool(b.loi()));
  if (b.loi())
    daiLoiChu_->setText(
        NgonNgu::dich(QStringLiteral(
            "Cannot reach the server — room actions are paused (rooms are never changed offline, so two devices cannot give away the same room). ")) +
        NgonNgu::dich(loi_api::loiDeHieu(b.loi()).thongBao()));
  // An empty action disables both retry buttons while a load runs, so they cannot start a second
  // one.
  for (QWidget* n : nutThuLai_) static_cast<Nut*>(n)->setBam(b.dangTai() ? std::function<void()>() : [this] {
    app::chayNen(bang_->tai());
  });
  veKhachDen();

  // The tiles: one per room, reused across loads.
  if (sd) {
    // Ids of the rooms on this board; tiles whose id is not among them are removed after the loop.
    QSet<qint64> con;
    QHash<QString, QList<OPhongVe*>> theoTang;
    // A flat list of tiles with a floor index into tenTang_, so that filtering needs no lookup by
    // name. Rooms on floors "1", "1", "2" get the indexes 0, 0, 1.
    dsO_.clear();
    tenTang_.clear();
    QHash<QString, int> soTang;
    for (const OPhong& p : sd->dsPhong) {
      OPhongVe* o = o_.value(p.id);
      if (!o) {
        o = new OPhongVe();
        // The handlers keep the id and not the room. At the tap they look up the tile and so act
        // on the room as last loaded, or do nothing when it has gone.
        const qint64 id = p.id;
        o->onTap = [this, id] {
          if (OPhongVe* t = o_.value(id)) app::chayNen(bamPhong(t->phong()));
        };
        o->onLongPress = [this, id] {
          if (OPhongVe* t = o_.value(id)) app::chayNen(doiBuong(t->phong()));
        };
        o->onTruoc = [this, id] {
          const OPhongVe* t = o_.value(id);
          if (t && t->phong().luot && ts_.api) NhoFolio::napTruoc(*ts_.api, t->phong().luot->id);
        };
        o_.insert(p.id, o);
      }
      o->datPhong(p, p.luot && ts_.luotOChon && p.luot->id == *ts_.luotOChon);
      con.insert(p.id);
      const auto tang = soTang.constFind(p.tang);
      if (tang == soTang.cend()) {
        dsO_.append({o, int(tenTang_.size())});
        soTang.insert(p.tang, int(tenTang_.size()));
        tenTang_.append(p.tang);
      } else {
        dsO_.append({o, *tang});
      }
      theoTang[p.tang].append(o);
    }
    for (auto it = o_.begin(); it != o_.end();) {
      if (!con.contains(it.key())) {
        // deleteLater waits for the event loop, so a tile is not destroyed inside one of its own
        // handlers.
        it.value()->deleteLater();
        it = o_.erase(it);
      } else {
        ++it;
      }
    }
    // Floor sections: their tiles in board order.
    for (auto it = tang_.begin(); it != tang_.end();) {
      if (!theoTang.contains(it.key())) {
        // Must not be a direct delete: a room that moved to another floor still has its tile
        // inside this section, and the tile is given its new parent only in the next loop.
        // Deleting at once would destroy it while o_ still points to it.
        it->khung->deleteLater();
        it = tang_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = theoTang.constBegin(); it != theoTang.constEnd(); ++it) {
      Tang t = tang_.value(it.key());
      if (!t.khung) {
        t.khung = new QWidget();
        auto* c = new QVBoxLayout(t.khung);
        c->setContentsMargins(0, 6, 0, 6);
        c->setSpacing(6);
        t.tieuDe = chu(it.key(), 13, QFont::ExtraBold, [] { return PosMau::chu60(); });
        c->addWidget(t.tieuDe);
        auto* box = new QWidget();
        t.luoi = new DongGoi(box, 8, 8);
        c->addWidget(box);
        tang_.insert(it.key(), t);
      }
      t.tieuDe->setText(tenTang(it.key()));
      while (t.luoi->count() > 0) delete t.luoi->takeAt(0);
      // The layout items were deleted just before, which leaves the tiles alive because an item
      // does not own its widget. Adding them all again gives the board's order even when rooms
      // were added or moved.
      for (OPhongVe* o : it.value()) {
        // Changing the parent hides a widget, so this is done only for a new tile or a room that
        // changed floor. veLaiPhong then settles which tiles are shown.
        if (o->parentWidget() != t.luoi->parentWidget()) o->setParent(t.luoi->parentWidget());
        t.luoi->addWidget(o);
      }
    }
  }
  veLaiPhong();
}

// Chooses the page and, when there are rooms, which tiles and floor sections show and in what
// order. It is the last step of veLai and is also called alone for a new text, floor or filter.
void ManHinhPhong::veLaiPhong() {
  const BangPhong& b = *bang_;
  const std::optional<SoDoPhong>& sd = b.soDo();
  int trang = 4;
  // The full-page error is only for a screen that has no board at all. Once one has been loaded,
  // an error leaves the last known rooms in view under the error band.
  if (!sd) trang = b.loi() ? 1 : 0;
  else if (sd->dsPhong.isEmpty()) trang = 2;
  if (trang == 1) loiTrang_->setText(loi_api::loiDeHieu(b.loi()).toString());
  if (trang == 4) {
    // Which rooms pass, and the floors in the order first met among them.
    QStringList thuTuTang;
    std::vector<int> demTang(size_t(tenTang_.size()), 0);
    // The toolkit lays a shown tile's row out again at once, for every tile shown: the rows'
    // layouts stay off while the tiles are set, then are laid out once.
    for (const Tang& t : std::as_const(tang_)) t.luoi->setEnabled(false);
    // The text is matched against each tile's fields kept in lower case (the filters after it).
    const QString thuong = ts_.tuKhoa.toLower();
    for (const auto& [o, tang] : std::as_const(dsO_)) {
      // The text has been matched by the first half, so quaLoc is given none and checks only the
      // floor and the filter.
      const bool qua = (thuong.isEmpty() || OPhong::khopChu(o->chuTim(), thuong)) &&
                       bang_phong::quaLoc(o->phong(), QString(), bang_->tang, bang_->boLoc);
      // True exactly when the tile must change: hidden but passing, or shown but not passing.
      // isHidden reads the tile's own flag; isVisible would also be false for a tile in a hidden
      // section or page.
      if (o->isHidden() == qua) o->setVisible(qua);
      // The count is 0 only at the first passing tile of a floor, so each floor name is added
      // once.
      if (qua && demTang[size_t(tang)]++ == 0) thuTuTang.append(tenTang_[tang]);
    }
    const QSet<QString> hien(thuTuTang.cbegin(), thuTuTang.cend());
    // As a show does: the layouts from the rows up, now; each floor's own two, then the list's
    // and those above it once for all the floors.
    for (const Tang& t : std::as_const(tang_)) {
      t.luoi->setEnabled(true);
      t.luoi->invalidate();
    }
    for (const Tang& t : std::as_const(tang_)) {
      // Sections not on screen are skipped; one that is shown further down gets its layout from
      // that show.
      if (!t.khung->isVisible()) continue;
      t.luoi->activate();
      if (QLayout* k = t.khung->layout()) k->activate();
    }
    for (QWidget* w = ds_; w && w->isVisible() && w->layout(); w = w->parentWidget()) {
      w->layout()->activate();
      if (w->isWindow()) break;
    }
    if (thuTuTang.isEmpty()) trang = 3;
    int i = 0;
    for (const QString& t : std::as_const(thuTuTang)) {
      QWidget* k = tang_.value(t).khung;
      if (!k) continue;
      // A section is moved only when it is out of place, which spares the list a new layout on
      // most keystrokes. Passing floors take positions 0, 1, 2 and so on, pushing hidden ones
      // behind them.
      if (dsLayout_->indexOf(k) != i) {
        dsLayout_->removeWidget(k);
        dsLayout_->insertWidget(i, k);
      }
      k->setVisible(true);
      ++i;
    }
    for (auto it = tang_.constBegin(); it != tang_.constEnd(); ++it)
      if (!hien.contains(it.key())) {
        // A newly made section has no parent yet. It is put into the list even when no room of it
        // passes, so that the list owns it.
        if (dsLayout_->indexOf(it->khung) < 0) dsLayout_->insertWidget(dsLayout_->count() - 1, it->khung);
        it->khung->setVisible(false);
      }
    // Offline: the rooms are drawn dimmed (each tile itself: an opacity effect would render
    // the whole list off screen on every keystroke).
    const bool mo = !b.online();
    for (OPhongVe* o : std::as_const(o_)) o->setMo(mo);
  }
  than_->setCurrentIndex(trang);
}

QList<OPhongVe*> ManHinhPhong::oHien() const {
  QList<OPhongVe*> out;
  // On the other pages the tiles keep their own flags from earlier, so the flags alone would
  // report rooms that nobody sees.
  if (than_->currentIndex() != 4) return out;
  for (const OTang& x : dsO_)
    if (!x.o->isHidden()) out.append(x.o);
  return out;
}

void ManHinhPhong::veThanhTang() {
  QLayout* l = thanhTang_->layout();
  bo_cuc::xoaHet(l);
  auto* row = static_cast<QHBoxLayout*>(l);
  // No value in bang_->tang means all floors. That differs from a value holding an empty text,
  // which is the choice of the "Other rooms" tab.
  row->addWidget(oTab(QStringLiteral("ALL"), !bang_->tang, [this] {
    bang_->tang.reset();
    veThanhTang();
    veLaiPhong();
  }));
  for (const QString& t : std::as_const(cacTang_))
    row->addWidget(oTab(tenTang(t), bang_->tang == t, [this, t] {
      bang_->tang = t;
      veThanhTang();
      veLaiPhong();
    }));
  row->addStretch();
}

void ManHinhPhong::veThanhSo() {
  QLayout* l = thanhSo_->layout();
  bo_cuc::xoaHet(l);
  const std::optional<SoDoPhong>& sd = bang_->soDo();
  // Without a board the counts read as 0, so the bar can be built before the first load.
  auto dem = [&](const char* k) { return sd ? sd->soDem(QString::fromLatin1(k)) : 0; };
  for (const auto& [key, label] : bang_phong::boLoc()) {
    const QString k = key;
    l->addWidget(oTab(label, bang_->boLoc == key, [this, k] {
      bang_->boLoc = k;
      veThanhSo();
      veLaiPhong();
    }));
  }
  auto* vach = new The([] { return PosMau::line(); });
  vach->setFixedSize(1, 30);
  l->addWidget(vach);
  // Builds one count chip. mau colours the number and, slightly transparent, the border; without
  // it the plain colours are used. An empty bam makes a chip that only informs. The names let a
  // chip be found from outside.
  auto chip = [&](const QString& label, qint64 so, std::optional<QColor> mau, std::function<void()> bam,
                  const char* name) {
    auto* box = new QWidget();
    auto* r = new QHBoxLayout(box);
    r->setContentsMargins(10, 4, 10, 4);
    r->setSpacing(6);
    Text* f = chu(QString::number(so), 16, QFont::ExtraBold, [mau] { return mau ? *mau : PosMau::chu(); });
    f->setObjectName(QStringLiteral("so"));
    r->addWidget(f);
    Text* t = chu(label, 12, QFont::Normal, [] { return PosMau::chu70(); });
    t->setObjectName(QStringLiteral("nhan"));
    r->addWidget(t);
    NutBam::MoTa mt;
    mt.onTap = std::move(bam);
    mt.nenVe = [mau] {
      TrangTri d;
      d.nen = PosMau::tile();
      d.bo = 10;
      d.vien = mau ? trongSuot(*mau, 0.8) : PosMau::line();
      return d;
    };
    mt.bo = 10;
    auto* n = new NutBam(box, mt);
    n->setObjectName(QString::fromLatin1(name));
    l->addWidget(n);
  };
  // The number stands before its label: 12 occupied out of 40 reads "12 of 40 occupied".
  chip(ngon_ngu::tr(QStringLiteral("of {0} occupied"), {dem("total")}), dem("occupied"), std::nullopt, {}, "chipCoKhach");
  chip(NgonNgu::dich(QStringLiteral("vacant clean")), dem("vacant_clean"), vienPhong(TrangThaiPhong::trongSach), {},
       "chipTrong");
  // Takes the warning colour only when there is something to clean; the overdue chip below is left
  // out altogether at 0.
  chip(NgonNgu::dich(QStringLiteral("not clean")), dem("not_clean"),
       dem("not_clean") > 0 ? std::optional<QColor>(vienPhong(TrangThaiPhong::chuaDon)) : std::nullopt, {}, "chipBan");
  if (dem("overdue") > 0)
    chip(NgonNgu::dich(QStringLiteral("past due-out")), dem("overdue"), vienPhong(TrangThaiPhong::quaGio), {}, "chipQuaGio");
  // Arrivals without a room are named inside the label: 5 arrivals, 2 of them unassigned, read "5
  // arriving (2 no room)". A tap opens the bookings with the "today" filter.
  const qint64 chuaXep = dem("arrivals_unassigned");
  chip(chuaXep > 0 ? ngon_ngu::tr(QStringLiteral("arriving ({0} no room)"), {chuaXep})
                   : NgonNgu::dich(QStringLiteral("arriving today")),
       dem("arrivals_today"), std::nullopt,
       [this] {
         app::chayNen(moDatPhong(QStringLiteral("today")));
       },
       "chipKhachDen");
  if (dem("registration_due") > 0) {
    const qint64 tre = dem("registration_overdue");
    chip(tre > 0 ? ngon_ngu::tr(QStringLiteral("to declare ({0} late)"), {tre}) : NgonNgu::dich(QStringLiteral("to declare")),
         dem("registration_due"), tre > 0 ? std::optional<QColor>(vienPhong(TrangThaiPhong::quaGio)) : std::nullopt,
         [this] {
           if (ts_.moWebQuanLy) ts_.moWebQuanLy(QStringLiteral("registration"));
         },
         "chipKhaiBao");
  }
  if (bang_->luc()) {
    Text* t = chu(fmGioPhut(*bang_->luc()), 13, QFont::DemiBold, [] { return PosMau::chu54(); });
    t->setObjectName(QStringLiteral("luc"));
    t->setContentsMargins(8, 8, 4, 8);
    l->addWidget(t);
  }
  // While a load runs a spinner stands in for the reload button, so it cannot be tapped again.
  // Both carry the same object name and tooltip.
  QWidget* lam;
  if (bang_->dangTai()) {
    lam = new QWidget();
    auto* r = new QHBoxLayout(lam);
    r->setContentsMargins(12, 10, 12, 10);
    r->addWidget(new VongXoay(PosMau::chu70(), 18));
  } else {
    lam = phan_tu::iconBtn(Ma::dongBo, QStringLiteral("Reload the room board (also every 30 s)"),
                           [this] { app::chayNen(bang_->tai()); });
  }
  lam->setObjectName(QStringLiteral("nutLamMoi"));
  lam->setToolTip(NgonNgu::dich(QStringLiteral("Reload the room board (also every 30 s)")));
  l->addWidget(lam);
  auto* dp = new QWidget();
  auto* dr = new QHBoxLayout(dp);
  dr->setContentsMargins(12, 8, 14, 8);
  dr->setSpacing(6);
  dr->addWidget(phan_tu::icon(Ma::hoaDonDai, [] { return PosMau::chu70(); }, 18));
  dr->addWidget(chu(QStringLiteral("Bookings"), 13, QFont::Bold, [] { return PosMau::chu(); }));
  NutBam* nd = phan_tu::nutBam(dp, [this] {
    app::chayNen(moDatPhong());
  }, 10, 1, [] { return PosMau::tile(); });
  nd->setObjectName(QStringLiteral("nutDatPhong"));
  nd->setToolTip(NgonNgu::dich(QStringLiteral("Bookings: create, edit, group check-in (same as on the web)")));
  l->addWidget(nd);
}

void ManHinhPhong::veKhachDen() {
  QLayout* l = daiKhachDen_->layout();
  bo_cuc::xoaHet(l);
  const std::optional<SoDoPhong>& sd = bang_->soDo();
  const bool co = sd && !sd->dsKhachDen.isEmpty();
  daiKhachDen_->setVisible(co);
  if (!co) return;
  auto* row = static_cast<QHBoxLayout*>(l);
  row->addWidget(phan_tu::icon(Ma::nguoi, [] { return PosMau::chu54(); }, 18));
  row->addWidget(chu(QStringLiteral("Arriving today"), 12, QFont::Bold, [] { return PosMau::chu54(); }));
  auto* strip = new QWidget();
  auto* sr = new QHBoxLayout(strip);
  sr->setContentsMargins(0, 0, 0, 0);
  sr->setSpacing(6);
  for (const KhachDen& k : sd->dsKhachDen) {
    QString at = k.denLuc.value_or(QString());
    const qsizetype b = at.indexOf(QLatin1Char(' '));
    // The ISO reader gets a "T" between day and time where the text has a space. A missing or
    // unreadable time falls back to bang_->bayGio() so that the chip still has one.
    if (b >= 0) at[b] = QLatin1Char('T');
    QDateTime t = QDateTime::fromString(at, Qt::ISODate);
    if (!t.isValid()) t = bang_->bayGio();
    const QString phong = k.phong ? ngon_ngu::tr(QStringLiteral("room {0}"), {*k.phong})
                                  : NgonNgu::dich(QStringLiteral("no room yet"));
    const bool khongPhong = !k.phong;
    Text* txt = chu(fmGioPhut(t) + QStringLiteral(" · ") + k.khach + QStringLiteral(" · ") + phong, 12, QFont::DemiBold,
                    [khongPhong] { return khongPhong ? vienPhong(TrangThaiPhong::quaGio) : PosMau::chu70(); });
    txt->setContentsMargins(10, 5, 10, 5);
    // The tap handler needs its own copy: k refers into the board, which a reload can replace
    // before the chip is tapped.
    const KhachDen kk = k;
    NutBam* n = phan_tu::nutBam(txt, [this, kk] { app::chayNen(bamKhachDen(kk)); }, 10, 1, [] { return PosMau::tile(); });
    n->setObjectName(QStringLiteral("den-") + k.ma);
    n->setToolTip(NgonNgu::dich(k.ma + QStringLiteral(" · ") + (k.tenKieu ? NgonNgu::dich(*k.tenKieu) : QString()) +
                                QStringLiteral(" · ") + gio(k.denLuc) + QStringLiteral(" → ") + gio(k.diLuc)) +
                  QStringLiteral("\n") + NgonNgu::dich(QStringLiteral("Tap to check in")));
    sr->addWidget(n);
  }
  sr->addStretch();
  auto* sc = new QScrollArea();
  sc->setFrameShape(QFrame::NoFrame);
  sc->setWidgetResizable(true);
  sc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The height is taken from the finished row of chips, so this must come after they are added. A
  // scroll area would otherwise ask for a height unrelated to its single row.
  sc->setFixedHeight(strip->sizeHint().height() + 4);
  sc->viewport()->setAutoFillBackground(false);
  strip->setAutoFillBackground(false);
  sc->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  sc->setWidget(strip);
  row->addWidget(sc, 1);
}

// ---- Actions --------------------------------------------------------------------------------

QCoro::Task<std::optional<QVariant>> ManHinhPhong::mo(mo_nhanh::Builder builder) {
  // Opens a dialog and tells the board so with moHop, then dongHop when it closes. The two calls
  // must stay paired, so dongHop also runs when the dialog throws, before the exception goes on.
  // The guarded pointer covers a board deleted while the dialog was open. No value in the result
  // means there is no answer.
  QPointer<BangPhong> b(bang_);
  b->moHop();
  std::optional<QVariant> r;
  try {
    auto job = mo_nhanh::hopThoai(std::move(builder), this, true);
    r = co_await job;
  } catch (...) {
    if (b) b->dongHop();
    throw;
  }
  if (b) b->dongHop();
  co_return r;
}

QCoro::Task<> ManHinhPhong::moDatPhong(QString loc) {
  QPointer<ManHinhPhong> self(this);
  PosApi* api = ts_.api;
  if (!api) co_return;
  // Copied out so that the builder holds what it needs without capturing the screen.
  auto web = ts_.moWebQuanLy;
  auto job = mo([api, loc, web](mo_nhanh::LopHop* l) { return hopDanhSachDon(*api, loc, web, l); });
  const std::optional<QVariant> r = co_await job;
  // Only an answer of true, meaning something changed, leads to a reload and to khiDoi. The screen
  // is tested again after the reload, which is another wait.
  if (!self || !r || !r->toBool()) co_return;
  co_await self->bang_->tai();
  if (self && self->ts_.khiDoi) self->ts_.khiDoi();
}

QCoro::Task<> ManHinhPhong::moChiTietDon(qint64 donId) {
  QPointer<ManHinhPhong> self(this);
  PosApi* api = ts_.api;
  if (!api) co_return;
  auto job = mo([api, donId](mo_nhanh::LopHop* l) { return hopChiTietDon(*api, donId, l); });
  const std::optional<QVariant> r = co_await job;
  if (!self || !r || !r->toBool()) co_return;
  co_await self->bang_->tai();
  if (self && self->ts_.khiDoi) self->ts_.khiDoi();
}

// The texts are taken by value because a coroutine can outlive its caller's strings. The free
// function needs its namespace, as this method hides the name.
QCoro::Task<> ManHinhPhong::hopBao(QString tieuDe, QString noiDung) {
  auto job = mo([tieuDe, noiDung](mo_nhanh::LopHop*) { return man_hinh_phong::hopBao(tieuDe, noiDung); });
  co_await job;
}

// Runs the tap on a room according to its state. The room is passed by value, since a reload may
// replace the tile's data while a dialog is open; k below refers into this copy and stays valid.
QCoro::Task<> ManHinhPhong::bamPhong(OPhong p) {
  if (!bang_->online()) {
    bao(tinMatMang());
    co_return;
  }
  QPointer<ManHinhPhong> self(this);
  switch (p.trangThai()) {
    case TrangThaiPhong::khoa: {
      auto job = hopBao(ngon_ngu::tr(QStringLiteral("Room {0} is locked"), {p.so}),
                        p.lyDoKhoa && !p.lyDoKhoa->isEmpty() ? *p.lyDoKhoa
                                                              : QStringLiteral("This room is locked on the web (Hotel settings)."));
      co_await job;
      co_return;
    }
    case TrangThaiPhong::chuaDon: {
      auto job = doiBuong(p);
      co_await job;
      co_return;
    }
    case TrangThaiPhong::coKhach:
    case TrangThaiPhong::quaGio:
      // The stay is read without a test: this relies on trangThai giving these two states only to
      // a room that has one.
      if (ts_.moLuotO) ts_.moLuotO(p.luot->id);
      co_return;
    case TrangThaiPhong::trongSach:
      break;
  }
  if (!p.khachDen) {
    auto job = nhanPhong(p);
    co_await job;
    co_return;
  }
  const KhachDen& k = *p.khachDen;
  QList<Cap> chon{{QStringLiteral("dat"), QStringLiteral("Check in this booking")}};
  // The group choice is offered only with a booking id, so the "doan" branch below can read donId
  // without a test.
  if (k.doan && k.donId) chon.append({QStringLiteral("doan"), QStringLiteral("Check in the whole group")});
  chon.append({QStringLiteral("le"), QStringLiteral("Walk-in guest")});
  const QString tieuDe = ngon_ngu::tr(QStringLiteral("Room {0}"), {p.so});
  const QString noiDung = ngon_ngu::tr(QStringLiteral("Booked for {0} ({1}), arriving {2}."), {k.khach, k.ma, gio(k.denLuc)});
  auto job = mo([=](mo_nhanh::LopHop*) { return hopChon(tieuDe, noiDung, chon); });
  const std::optional<QVariant> r = co_await job;
  if (!self || !r) co_return;
  const QString key = r->toString();
  if (key == QLatin1String("doan")) {
    auto n = moChiTietDon(*k.donId);
    co_await n;
  } else if (key == QLatin1String("dat")) {
    // Passing the line id ties the check-in to this booking; the walk-in branch passes none.
    auto n = nhanPhong(p, false, k.dongId);
    co_await n;
  } else if (key == QLatin1String("le")) {
    auto n = nhanPhong(p);
    co_await n;
  }
}

QCoro::Task<> ManHinhPhong::doiBuong(OPhong p) {
  if (!bang_->online()) {
    bao(tinMatMang());
    co_return;
  }
  QPointer<ManHinhPhong> self(this);
  static const QList<Cap> kBuong{{QStringLiteral("sach"), QStringLiteral("Clean")},
                                 {QStringLiteral("ban"), QStringLiteral("Dirty")},
                                 {QStringLiteral("dang_don"), QStringLiteral("Cleaning")},
                                 {QStringLiteral("cho_kiem_tra"), QStringLiteral("To inspect")}};
  const bool quanLy = bang_->soDo() && bang_->soDo()->quanLy;
  // Checking in despite the housekeeping status is offered to a manager only, and only for a room
  // that has no guest, is not locked and is not clean.
  const bool choNhan = !p.luot && !p.khoa && !p.sach() && quanLy;
  QList<Cap> chon;
  // The present status is left out: a room marked "ban" offers Clean, Cleaning and To inspect.
  for (const Cap& c : kBuong)
    if (c.first != p.buong) chon.append({c.first, ngon_ngu::tr(QStringLiteral("Mark {0}"), {NgonNgu::dich(c.second).toLower()})});
  if (choNhan) chon.append({QStringLiteral("nhan"), QStringLiteral("Check in anyway (manager)")});
  const QString tieuDe = ngon_ngu::tr(QStringLiteral("Room {0} — {1}"), {p.so, NgonNgu::dich(p.tenBuong)});
  const QString noiDung = p.luot ? QStringLiteral("Guest in the room. Housekeeping status only.")
                                 : QStringLiteral("Set the housekeeping status.");
  auto job = mo([=](mo_nhanh::LopHop*) { return hopChon(tieuDe, noiDung, chon); });
  const std::optional<QVariant> r = co_await job;
  if (!self || !r) co_return;
  const QString key = r->toString();
  // "nhan" is not a housekeeping status and must be handled before the request below, which sends
  // the key as the new status.
  if (key == QLatin1String("nhan")) {
    auto n = nhanPhong(p, true);
    co_await n;
    co_return;
  }
  QString nhanBuong;
  for (const Cap& c : kBuong)
    if (c.first == key) nhanBuong = c.second;
  PosApi& api = *ts_.api;
  auto goi = ghi_phong::gui(api, {QStringLiteral("rooms"), QString::number(p.id), QStringLiteral("status")},
                            Json{{"req_id", so_do_phong::maYeuCau().toStdString()}, {"status", key.toStdString()}});
  const ghi_phong::KetQua kq = co_await goi;
  if (!self) co_return;
  // Three outcomes are kept apart: refused, where the server's reason is shown; no clear answer,
  // where the user is told that it is not known; and saved. The board is read again after all
  // three.
  if (kq.ket == ghi_phong::KetQua::Ket::tuChoi) {
    auto b = hopBao(QStringLiteral("Not saved"), loi_api::loiDeHieu(kq.loi).thongBao());
    co_await b;
  } else if (!kq.xong()) {
    // Not known: the board read again shows the room as the server holds it.
    auto b = hopBao(ghi_phong::tieuDeChuaRo(),
                    ngon_ngu::tr(QStringLiteral("The server did not answer, so it is not known yet whether the room was marked. The board is read again.")));
    co_await b;
  } else {
    bao(ngon_ngu::tr(QStringLiteral("Room {0}: {1}."), {p.so, NgonNgu::dich(nhanBuong)}));
  }
  if (!self) co_return;
  auto t = bang_->tai();
  co_await t;
}

// Opens the check-in dialog; ep is true where a manager checks in to a room that is not clean. The
// dialog's value is the id of the new stay, and an absent or invalid one means that nobody was
// checked in.
QCoro::Task<> ManHinhPhong::nhanPhong(OPhong p, bool ep, std::optional<qint64> lineId) {
  QPointer<ManHinhPhong> self(this);
  PosApi* api = ts_.api;
  auto job = mo([api, p, lineId, ep](mo_nhanh::LopHop* lop) { return hopNhanPhong(*api, p, lineId, ep, lop); });
  const std::optional<QVariant> r = co_await job;
  if (!self || !r || !r->isValid()) co_return;
  const qint64 stayId = r->toLongLong();
  bao(ngon_ngu::tr(QStringLiteral("Checked in — room {0}."), {p.so}));
  if (ts_.khiDoi) ts_.khiDoi();
  if (ts_.moLuotO) ts_.moLuotO(stayId);
  // The two callbacks above run outside code that may close this screen, so it is tested again
  // before the board is read.
  if (!self) co_return;
  auto t = bang_->tai();
  co_await t;
}

QCoro::Task<> ManHinhPhong::bamKhachDen(KhachDen k) {
  if (!bang_->online()) {
    bao(tinMatMang());
    co_return;
  }
  QPointer<ManHinhPhong> self(this);
  // Read without a test because the chips that lead here are built only from a loaded board. The
  // copy does not change if the board is replaced.
  const SoDoPhong sd = *bang_->soDo();
  std::optional<OPhong> phong;
  // An assigned room that is not on the board leaves phong empty, and the booking then goes to the
  // room picker like one without a room.
  if (k.phongId)
    for (const OPhong& p : sd.dsPhong)
      if (p.id == *k.phongId) {
        phong = p;
        break;
      }
  if (phong && phong->trangThai() != TrangThaiPhong::trongSach) {
    // A manager may go straight on with a room that merely is not clean. Everyone else, and a
    // manager facing an occupied, overdue or locked room, gets the message instead.
    if (sd.quanLy && phong->trangThai() == TrangThaiPhong::chuaDon) {
      auto n = nhanPhong(*phong, true, k.dongId);
      co_await n;
      co_return;
    }
    auto b = hopBao(ngon_ngu::tr(QStringLiteral("Room {0} is not ready"), {phong->so}),
                    ngon_ngu::tr(QStringLiteral("Room {0} is {1}. Mark it clean first, or assign another room to the booking."),
                                 {phong->so, NgonNgu::dich(tenTrangThai(phong->trangThai())).toLower()}));
    co_await b;
    co_return;
  }
  if (!phong) {
    QList<OPhong> ds = sd.trongSach();
    // Puts rooms of the booked type first and keeps the board's order within both parts. For a
    // booking of type B, rooms 101 A, 102 B, 103 A, 104 B become 102, 104, 101, 103.
    std::stable_partition(ds.begin(), ds.end(), [&](const OPhong& p) { return k.hang && p.hang == *k.hang; });
    if (ds.isEmpty()) {
      auto b = hopBao(QStringLiteral("No room ready"), QStringLiteral("There is no vacant clean room right now."));
      co_await b;
      co_return;
    }
    const QString tieuDe = ngon_ngu::tr(QStringLiteral("Room for {0}{1}"),
                                        {k.khach, k.hang ? QStringLiteral(" (") + *k.hang + QStringLiteral(")") : QString()});
    auto job = mo([tieuDe, ds](mo_nhanh::LopHop*) { return hopChonPhong(tieuDe, ds, false); });
    const std::optional<QVariant> r = co_await job;
    if (!self || !r) co_return;
    // The picker answers with a position in ds, so the list must not be reordered between opening
    // it and this line. A position outside the list ends the action.
    const int i = r->toInt();
    if (i < 0 || i >= ds.size()) co_return;
    phong = ds[i];
  }
  auto n = nhanPhong(*phong, false, k.dongId);
  co_await n;
}
