/*
 * Builds a horizontal strip of tab chips that scrolls sideways, with an arrow button at either end
 * when the labels need it. Labels, selection and taps all go through callbacks, so the strip
 * stores no selection of its own beyond the one it last drew. capNhat pulls labels and selection
 * and must be called again after either changes. A tap is only reported outward, while the arrows
 * move the scroll position through an animation.
 */
#include "screens/pos_screen/dai_tab.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include "base/ky_tu_dieu_khien.h"
#include "order/man_hinh_ban.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/nen_sang.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"

TrangTri trangTriTab(bool chon) {
  TrangTri d;
  if (chon) {
    if (PosMau::laPhang()) {
      d.nen = PosMau::tileHover();
      d.bo = 12;
      d.vien = PosMau::chu38();
    } else {
      d = nen_sang::oDaiMau(PosMau::accent(), 6);
      d.vien = PosMau::accent();
    }
    d.doVien = 1.5;
  } else {
    d.nen = PosMau::tile();
    d.bo = 12;
    d.vien = PosMau::vienKinh();
    d.bong = TrangTri::Bong{PosMau::bongNho(), 2, 8};
  }
  return d;
}

// The chon callback is copied into both the text colour and the background, which ask it again
// instead of storing a state. It must therefore stay callable as long as the button lives. Without
// cao the height is left to the layout.
NutBam* oTab(const QString& label, std::function<bool()> chon, std::function<void()> onTap, std::optional<int> cao) {
  // An area's or a group's name, as an isolated run.
  auto* text = new Text(ky_tu_dieu_khien::coLap(label));
  text->setObjectName(QStringLiteral("nhanTab"));
  text->setCo(15);
  text->setDam(QFont::DemiBold);
  text->setCanh(Qt::AlignCenter);
  text->setTran(Text::Tran::Hien);
  text->setContentsMargins(18, 0, 18, 0);
  text->setMau([chon] {
    if (!chon()) return PosMau::chu70();
    return PosMau::laPhang() ? PosMau::chu() : QColor(Qt::white);
  });
  NutBam::MoTa mt;
  mt.onTap = std::move(onTap);
  mt.bo = 12;
  mt.nenVe = [chon] { return trangTriTab(chon()); };
  auto* b = new NutBam(text, mt);
  if (cao) b->setFixedHeight(*cao);
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  return b;
}

namespace {
NutBam* nutCuon(bieu_tuong::Ma icon, std::function<void()> onTap) {
  auto* l = bieu_tuong::nhan(icon, PosMau::chu70(), 26);
  NutBam::MoTa mt;
  mt.onTap = std::move(onTap);
  mt.nen = [] { return PosMau::tileHover(); };
  mt.vienHover = false;
  mt.bo = 0;
  auto* b = new NutBam(l, mt);
  b->setFixedWidth(40);
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  return b;
}
}  // namespace

DaiTab::DaiTab(NhanFn nhan, ChonFn chon, TapFn onTap, QWidget* parent)
    : QWidget(parent),
      nhanFn_(std::move(nhan)),
      chonFn_(std::move(chon)),
      onTap_(std::move(onTap)),
      anim_(new QVariantAnimation(this)) {
  setFixedHeight(kCao);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  trai_ = nutCuon(bieu_tuong::Ma::muiTenTrai, [this] { truot(-1); });
  phai_ = nutCuon(bieu_tuong::Ma::muiTenPhai, [this] { truot(+1); });
  cuon_ = new QScrollArea(this);
  cuon_->setFrameShape(QFrame::NoFrame);
  cuon_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cuon_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cuon_->setWidgetResizable(true);
  cuon_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  // Made without a parent because setWidget below hands it to the scroll area, which then owns it.
  hang_ = new QWidget();
  hangLayout_ = new QHBoxLayout(hang_);
  hangLayout_->setContentsMargins(0, 0, 0, 0);
  hangLayout_->setSpacing(0);
  hangLayout_->addStretch();
  cuon_->setWidget(hang_);
  row->addWidget(trai_);
  row->addWidget(cuon_, 1);
  row->addWidget(phai_);
  anim_->setDuration(kTruotMs);
  anim_->setEasingCurve(QEasingCurve::OutCubic);
  connect(anim_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { cuon_->horizontalScrollBar()->setValue(v.toInt()); });
  // Comes last because capNhat uses the arrows and the row layout created above, and it already
  // calls the label and selection callbacks.
  capNhat();
}

void DaiTab::capNhat() {
  const QStringList labels = nhanFn_ ? nhanFn_() : QStringList();
  const int chon = chonFn_ ? chonFn_() : -1;
  const bool moi = labels != nhan_ || chips_.size() != labels.size();
  if (moi) {
    // Deletion is deferred, since a chip's own tap may lead back here while that chip is still
    // handling the event.
    for (QWidget* pad : pads_) pad->deleteLater();
    pads_.clear();
    chips_.clear();
    nhan_ = labels;
    for (int i = 0; i < labels.size(); ++i) {
      auto* pad = new QWidget();
      auto* pl = new QHBoxLayout(pad);
      // With zero row spacing, the 3 px on either side leave 6 px between neighbouring chips.
      pl->setContentsMargins(3, 6, 3, 6);
      NutBam* chip = oTab(
          labels[i], [this, i] { return chonFn_ && chonFn_() == i; },
          [this, i] {
            if (onTap_) onTap_(i);
          });
      pl->addWidget(chip);
      chips_ << chip;
      pads_ << pad;
      // Inserting at i keeps the trailing stretch last: two labels take positions 0 and 1 ahead of
      // it, so the chips stay packed to the left.
      hangLayout_->insertWidget(i, pad);
    }
  }
  datNutCuon();
  // The decoration (and its shadow) follows the selection; the strip is repainted only when
  // its chips or the selection changed.
  if (!moi && chon == chonVe_) return;
  chonVe_ = chon;
  for (int i = 0; i < chips_.size(); ++i)
    chips_[i]->setNenVe([this, i] { return trangTriTab(chonFn_ && chonFn_() == i); });
  update();
}

// isHidden reads the explicit flag, so the answer holds even before the strip itself is on screen,
// when isVisible would be false.
bool DaiTab::coNutCuon() const { return !trai_->isHidden(); }

void DaiTab::datNutCuon() {
  // Measures the whole strip, not the scroll area, whose width changes when the arrows appear.
  const bool can = man_hinh_ban::canNutCuon(nhan_, width());
  trai_->setVisible(can);
  phai_->setVisible(can);
}

void DaiTab::truot(int huong) {
  QScrollBar* bar = cuon_->horizontalScrollBar();
  const int from = bar->value();
  // Clamped to the bar's range, so near an end the slide is shorter, and at the end it goes
  // nowhere. A tap during a slide starts from the position reached so far.
  const int to = std::clamp(from + huong * kTruot, bar->minimum(), bar->maximum());
  anim_->stop();
  anim_->setStartValue(from);
  anim_->setEndValue(to);
  anim_->start();
}

void DaiTab::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), PosMau::thanh()); }

void DaiTab::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  datNutCuon();
}
