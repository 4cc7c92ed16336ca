/*
 * Shows head-office notices in one dialog and gives back the ids that count as read. hienThongBao
 * places a HopThongBao in a layer through mo_nhanh::hopThoai and waits for it. The dialog keeps
 * the confirmation state in a DotThongBao, and capNhat brings the strip, the Close button and the
 * confirm buttons in line with it after each confirmation. Close hands dot_.dong() back as the
 * layer's result; a layer that ends without a result gives an empty list. Pictures load in
 * coroutines of their own, which can outlast their card and so hold guarded pointers.
 */
#include "screens/kit/thong_bao.h"

#include <QHBoxLayout>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QCoro/QCoroNetworkReply>

#include "i18n/ngon_ngu.h"
#include "screens/kit/text.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nen_sang.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/theme.h"

namespace thong_bao {

namespace {

// Gives a null QImage when the request fails or the bytes cannot be decoded, so callers test
// isNull() instead of catching an error. The manager is created on the first call and shared by
// later ones.
QCoro::Task<QImage> taiAnhHttp(QUrl url) {
  static QNetworkAccessManager* nam = new QNetworkAccessManager();
  QNetworkRequest req(url);
  // After 15 seconds without any transfer the request is aborted, which ends the wait below with
  // an error set and so a null image.
  req.setTransferTimeout(15000);
  QNetworkReply* reply = co_await nam->get(req);
  QImage img;
  if (reply->error() == QNetworkReply::NoError) img = QImage::fromData(reply->readAll());
  // The coroutine may be resumed from the reply's own finished signal, where deleting the reply
  // directly is not allowed, so deletion waits for the event loop.
  reply->deleteLater();
  co_return img;
}

enum class Icon { LoaBao, MoMoi, DauTich };

// Draws one of three icons as vectors. The colour is a function asked at each paint, so a palette
// change shows at the next repaint without rebuilding the widget.
class HinhVe : public QWidget {
 public:
  HinhVe(Icon icon, std::function<QColor()> mau, int size) : icon_(icon), mau_(std::move(mau)) {
    setFixedSize(size, size);
    // Clicks pass through to the widget behind, so the icon inside the link button does not
    // swallow its taps.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = mau_();
    const qreal s = width();
    // The shapes below use a 24 by 24 grid. At size 28 the factor is about 1.17, so x = 16 lands
    // near pixel 18.7, and the pen width grows with it.
    p.scale(s / 24.0, s / 24.0);
    QPen pen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    if (icon_ == Icon::LoaBao) {
      QPainterPath horn;
      horn.moveTo(3, 10);
      horn.lineTo(7, 10);
      horn.lineTo(16, 5);
      horn.lineTo(16, 19);
      horn.lineTo(7, 14);
      horn.lineTo(3, 14);
      horn.closeSubpath();
      p.setBrush(c);
      p.drawPath(horn);
      p.setBrush(Qt::NoBrush);
      p.drawLine(QPointF(7, 14), QPointF(9, 20));
      // Angles are in sixteenths of a degree: the arc starts at -60 and spans 120, centred on
      // three o'clock, just right of the horn.
      p.drawArc(QRectF(16, 8, 5, 8), -60 * 16, 120 * 16);
    } else if (icon_ == Icon::MoMoi) {
      p.drawRoundedRect(QRectF(4, 6, 14, 14), 2, 2);
      p.drawLine(QPointF(12, 12), QPointF(20, 4));
      p.drawLine(QPointF(14, 4), QPointF(20, 4));
      p.drawLine(QPointF(20, 4), QPointF(20, 10));
    } else {
      p.setBrush(c);
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRectF(2, 2, 20, 20));
      // The tick is white on the filled disc whatever the palette, and it has to be drawn after
      // the disc to stay visible.
      p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 8.5)}));
    }
  }

 private:
  Icon icon_;
  std::function<QColor()> mau_;
};

// A picture at most 320 pixels high, scaled to the card's width; nothing until it loads.
class AnhThongBao : public QWidget {
 public:
  AnhThongBao() {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With no height, a picture that is still loading or has failed takes up no picture area in
    // the card.
    setFixedHeight(0);
  }
  // A null image keeps the height at zero. Otherwise the height follows the aspect ratio: at width
  // 586, an 800x400 picture gives 293, while a 400x800 one is held to 320 and drawn 160 wide.
  void datAnh(const QImage& img) {
    img_ = img;
    if (img_.isNull()) return;
    const QSize s = img_.size().scaled(QSize(std::max(1, width()), 320), Qt::KeepAspectRatio);
    setFixedHeight(std::min(320, std::max(1, s.height())));
    update();
  }
  bool coAnh() const { return !img_.isNull(); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (!img_.isNull()) {
      const QSize s = img_.size().scaled(QSize(std::max(1, width()), 320), Qt::KeepAspectRatio);
      // setFixedHeight causes another resize event. The height depends on the width alone, so the
      // second pass finds it unchanged and the chain stops here.
      if (s.height() != height()) setFixedHeight(std::min(320, s.height()));
    }
  }
  void paintEvent(QPaintEvent*) override {
    if (img_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A picture limited by the height is narrower than the widget; it is drawn from the left edge
    // and the rest stays empty.
    const QSize s = img_.size().scaled(size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(QPoint(0, 0), s), img_);
  }

 private:
  QImage img_;
};

// Nobody awaits this task, so a failed load ends here quietly and the card just has no picture.
// The card may be deleted during the download, which is why the pointer is guarded and tested
// after the await.
QCoro::Task<> napAnh(QPointer<AnhThongBao> target, TaiAnhFn tai, QUrl url) {
  QImage img;
  try {
    auto job = tai(url);
    img = co_await job;
  } catch (...) {
    co_return;
  }
  if (target) target->datAnh(img);
}

// A small coloured badge with its text.
QWidget* nhan(const QString& text, std::function<QColor()> fill, std::function<QColor()> textColour) {
  auto* t = new Text(text);
  t->setCo(12);
  t->setDam(QFont::Bold);
  t->setMau(std::move(textColour));
  t->setContentsMargins(8, 3, 8, 3);
  // Paints the badge's rounded fill behind the text, which it takes over through its layout.
  class Nen : public QWidget {
   public:
    Nen(QWidget* c, std::function<QColor()> f) : fill_(std::move(f)) {
      auto* l = new QHBoxLayout(this);
      l->setContentsMargins(0, 0, 0, 0);
      l->addWidget(c);
      // Fixed in both directions, so the badge keeps its text's size and the title beside it gets
      // the spare width.
      setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      nen_sang::veNenBo(p, QRectF(rect()), 6, fill_());
    }

   private:
    std::function<QColor()> fill_;
  };
  return new Nen(t, std::move(fill));
}

// The background of one notice. The rounded clip must be set before both fills, or the 4-pixel
// level stripe would stick out at the left corners. The level colour is fixed at construction,
// while the panel colour is read at each paint.
class TheThongBao : public QWidget {
 public:
  explicit TheThongBao(QColor level) : level_(level) { setAttribute(Qt::WA_StyledBackground, false); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    p.setClipPath(path);
    p.fillRect(rect(), PosMau::panel2());
    p.fillRect(QRect(0, 0, 4, height()), level_);
  }

 private:
  QColor level_;
};

// The constructor builds all widgets once; afterwards only capNhat changes them. dot_ decides what
// is confirmed and whether closing is allowed, and the widgets merely show it.
class HopThongBao : public QWidget {
 public:
  HopThongBao(QList<ThongBao> notices, TuyChon tuyChon) : dot_(std::move(notices)), tuyChon_(std::move(tuyChon)) {
    setObjectName(QStringLiteral("vpHopThongBao"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 20);
    col->setSpacing(12);

    auto* head = new QHBoxLayout();
    head->setSpacing(12);
    head->addWidget(new HinhVe(Icon::LoaBao, [] { return PosMau::accent(); }, 28));
    // One notice gets the singular title; three give "Notices from head office (3)" before
    // translation.
    auto* title = dot_.ds().size() == 1
                      ? new Text(QStringLiteral("Notice from head office"))
                      : new Text(ngon_ngu::tr(QStringLiteral("Notices from head office ({0})"),
                                              {QVariant(qlonglong(dot_.ds().size()))}));
    title->setObjectName(QStringLiteral("vpTieuDeThongBao"));
    title->setCo(19);
    title->setDam(QFont::Bold);
    title->setTran(Text::Tran::BaCham);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    head->addWidget(title, 1);
    closeText_ = new Text(QStringLiteral("Close"));
    closeText_->setCo(15);
    closeText_->setDam(QFont::DemiBold);
    closeText_->setCanh(Qt::AlignCenter);
    closeText_->setContentsMargins(18, 0, 18, 0);
    NutBam::MoTa mt;
    mt.bo = 8;
    // The button gets no tap handler here; capNhat sets or removes it depending on whether closing
    // is allowed.
    close_ = new NutBam(closeText_, mt);
    close_->setObjectName(QStringLiteral("vpDongThongBao"));
    head->addWidget(close_);
    col->addLayout(head);

    strip_ = new Text();
    strip_->setObjectName(QStringLiteral("vpCanXacNhan"));
    strip_->setCo(14);
    strip_->setDam(QFont::DemiBold);
    strip_->setXuongDong(true);
    strip_->setMau([] { return PosMau::accent(); });
    strip_->setContentsMargins(12, 8, 12, 8);
    stripBox_ = new QWidget();
    stripBox_->setAutoFillBackground(false);
    auto* sl = new QVBoxLayout(stripBox_);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(strip_);
    // The box is a plain QWidget with no paint code of its own, so its background is drawn in
    // eventFilter below.
    stripBox_->installEventFilter(this);
    col->addWidget(stripBox_);

    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* list = new QWidget();
    auto* ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(12);
    // the() also adds an entry to xacNhan_ for each notice that must be confirmed, so this loop
    // has to come before capNhat().
    for (const ThongBao& n : dot_.ds()) ll->addWidget(the(n));
    ll->addStretch();
    scroll->setWidget(list);
    col->addWidget(scroll, 1);
    capNhat();
  }

  QSize sizeHint() const override { return QSize(620, 660); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    nen_sang::veNenBo(p, QRectF(rect()), 22, PosMau::panel(), PosMau::vienKinh());
  }
  // Draws the strip's background, then passes the event on, so the box is still painted as usual
  // and its text lies on top.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == stripBox_ && e->type() == QEvent::Paint) {
      QPainter p(stripBox_);
      nen_sang::veNenBo(p, QRectF(stripBox_->rect()), 10, PosMau::nenCanhBao());
    }
    return QWidget::eventFilter(o, e);
  }

 private:
  // The two widgets of one notice that must be confirmed: nut shows until it is confirmed, da
  // afterwards. Both belong to the card.
  struct XacNhan {
    qint64 id;
    QWidget* nut;
    QWidget* da;
  };

  // Safe to repeat, as it derives everything from dot_. With two notices left the strip reads "2
  // notice(s) must be confirmed..."; with none it is hidden.
  void capNhat() {
    const int left = dot_.conLai();
    stripBox_->setVisible(left > 0);
    strip_->setText(
        ngon_ngu::tr(QStringLiteral("{0} notice(s) must be confirmed before you can close this."), {QVariant(left)}));
    if (dot_.dongDuoc()) {
      close_->setOnTap([this] { dongHop(); });
      close_->setNen([] { return PosMau::line(); });
      closeText_->setMau([] { return PosMau::chu(); });
    } else {
      // While confirmations are outstanding, Close loses its handler and turns faint, so dongHop
      // cannot run from it.
      close_->setOnTap(nullptr);
      close_->setNen([] { return PosMau::tile(); });
      closeText_->setMau([] { return PosMau::chu24(); });
    }
    for (const XacNhan& x : xacNhan_) {
      const bool done = dot_.daXacNhan(x.id);
      x.nut->setVisible(!done);
      x.da->setVisible(done);
    }
  }

  // The result travels as a QVariant holding QList<qint64>. hienThongBao reads exactly this type
  // back; a different one would turn into an empty list there.
  void dongHop() { mo_nhanh::dong(this, QVariant::fromValue(dot_.dong())); }

  // Builds the card of one notice, without a parent; the list layout takes it over. Handlers copy
  // what they need from n, so none of them depends on the reference.
  QWidget* the(const ThongBao& n) {
    auto* card = new TheThongBao(n.mau());
    card->setObjectName(QStringLiteral("vpTheThongBao"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(18, 14, 16, 14);
    col->setSpacing(10);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    const QColor level = n.mau();
    row->addWidget(nhan(n.nhanMucDo(), [level] { return level; }, [] { return QColor(Qt::white); }));
    if (n.fromSystem) {
      row->addWidget(nhan(QStringLiteral("Vantiro"), [] { return PosMau::tile(); }, [] { return PosMau::chu(); }));
    }
    // Head-office texts are shown as written.
    auto* title = Text::span(n.title.toHtmlEscaped());
    title->setCo(16);
    title->setDam(QFont::Bold);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    col->addLayout(row);
    if (!n.body.trimmed().isEmpty()) {
      // Escaping must come before the line breaks, or the <br> tags would be escaped too: "a<b",
      // newline, "c" becomes "a&lt;b<br>c".
      auto* body = Text::span(n.body.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
      body->setCo(14);
      body->setMau([] { return PosMau::chu70(); });
      body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      col->addWidget(body);
    }
    if (n.image) {
      auto* img = new AnhThongBao();
      img->setObjectName(QStringLiteral("vpAnhThongBao"));
      col->addWidget(img);
      const QUrl url(*n.image, QUrl::StrictMode);
      // Pictures, like links, come only from web addresses.
      if (thong_bao_hq::laDiaChiWeb(url)) {
        TaiAnhFn tai = tuyChon_.taiAnh ? tuyChon_.taiAnh : TaiAnhFn(taiAnhHttp);
        // Started without waiting, so the dialog opens at once and the picture appears when it
        // arrives. QCoro lets the coroutine run on after its Task object is dropped.
        napAnh(QPointer<AnhThongBao>(img), tai, url);
      }
    }
    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(8);
    if (n.buttonUrl) {
      auto* content = new QWidget();
      auto* r = new QHBoxLayout(content);
      r->setContentsMargins(12, 0, 14, 0);
      r->setSpacing(6);
      r->addWidget(new HinhVe(Icon::MoMoi, [] { return PosMau::accent(); }, 18));
      auto* t = new Text(n.buttonText ? *n.buttonText : QStringLiteral("Open link"));
      t->setCo(14);
      t->setDam(QFont::DemiBold);
      t->setMau([] { return PosMau::accent(); });
      r->addWidget(t);
      NutBam::MoTa mt;
      const QString address = *n.buttonUrl;
      const thong_bao_hq::MoFn mo = tuyChon_.mo;
      mt.onTap = [address, mo] { thong_bao_hq::moLink(address, mo); };
      mt.nen = [] { return PosMau::tile(); };
      mt.bo = 8;
      auto* b = new NutBam(content, mt);
      b->setObjectName(QStringLiteral("vpMoLink"));
      bottom->addWidget(b);
    }
    bottom->addStretch(1);
    if (n.mustConfirm) {
      auto* done = new QWidget();
      done->setObjectName(QStringLiteral("vpDaXacNhan"));
      auto* dr = new QHBoxLayout(done);
      dr->setContentsMargins(0, 0, 0, 0);
      dr->setSpacing(6);
      dr->addWidget(new HinhVe(Icon::DauTich, [] { return PosMau::dauXacNhan(); }, 20));
      auto* dt = new Text(QStringLiteral("Confirmed"));
      dt->setCo(14);
      dt->setDam(QFont::DemiBold);
      dt->setMau([] { return PosMau::chuXacNhan(); });
      dr->addWidget(dt);
      auto* t = new Text(QStringLiteral("I have read this"));
      t->setCo(14);
      t->setDam(QFont::Bold);
      t->setMau(QColor(Qt::black));
      t->setCanh(Qt::AlignCenter);
      t->setContentsMargins(16, 0, 16, 0);
      NutBam::MoTa mt;
      const qint64 id = n.id;
      // The button is a descendant of this dialog, so capturing this holds for as long as it can
      // be tapped. The confirmation must be recorded before capNhat reads it.
      mt.onTap = [this, id] {
        dot_.xacNhan(id);
        capNhat();
      };
      mt.nen = [] { return PosMau::accent(); };
      mt.bo = 8;
      auto* b = new NutBam(t, mt);
      b->setObjectName(QStringLiteral("vpDaDoc"));
      bottom->addWidget(b);
      bottom->addWidget(done);
      xacNhan_.push_back({n.id, b, done});
    }
    // The stretch counts as one item, so more than one means at least one button was added. An
    // unused row was never given an owner and is deleted here.
    if (bottom->count() > 1) col->addLayout(bottom);
    else delete bottom;
    return card;
  }

  thong_bao_hq::DotThongBao dot_;
  TuyChon tuyChon_;
  QList<XacNhan> xacNhan_;
  Text* strip_;
  QWidget* stripBox_;
  Text* closeText_;
  NutBam* close_;
};

}  // namespace

// An empty list returns at once, without a dialog. Otherwise the coroutine stays suspended until
// the layer has gone.
QCoro::Task<QList<qint64>> hienThongBao(QWidget* context, QList<ThongBao> notices, TuyChon tuyChon) {
  if (notices.isEmpty()) co_return QList<qint64>();
  mo_nhanh::Builder builder = [notices, tuyChon](mo_nhanh::LopHop*) -> QWidget* {
    return new HopThongBao(notices, tuyChon);
  };
  // Centres the dialog with at least 20 pixels on each side where there is room. A 1024x600 layer
  // gives 620x560 at (202, 20); a layer smaller than 40 gives size zero, not a negative one.
  mo_nhanh::LopHop::ViTri viTri = [](const QSize& layer, QWidget*) {
    const int w = std::max(0, std::min(620, layer.width() - 40));
    const int h = std::max(0, std::min(660, layer.height() - 40));
    return QRect((layer.width() - w) / 2, (layer.height() - h) / 2, w, h);
  };
  auto job = mo_nhanh::hopThoai(std::move(builder), context, false, std::move(viTri));
  const std::optional<QVariant> r = co_await job;
  // Gone without "Close" (the window closed): nothing counts as read.
  if (!r) co_return QList<qint64>();
  co_return r->value<QList<qint64>>();
}

namespace {

// A plain function with value parameters, because a coroutine keeps its parameters in its own
// frame, while a lambda's captures would vanish with the lambda.
QCoro::Task<QList<qint64>> hienNeuCon(QPointer<QWidget> context, bool hadContext, QList<ThongBao> notices,
                                      TuyChon tuyChon) {
  // The screen may have closed during the fetch.
  if (hadContext && !context) co_return QList<qint64>();
  auto show = hienThongBao(context.data(), std::move(notices), std::move(tuyChon));
  co_return co_await show;
}

}  // namespace

thong_bao_hq::KiemThongBao::HienFn hienTren(QWidget* context, TuyChon tuyChon) {
  // A guarded pointer is null both when no context was given and when the context was deleted. The
  // extra flag tells these apart: the first still shows the dialog, the second does not.
  return [ctx = QPointer<QWidget>(context), had = context != nullptr, tuyChon](QList<ThongBao> notices) {
    return hienNeuCon(ctx, had, std::move(notices), tuyChon);
  };
}

}  // namespace thong_bao
