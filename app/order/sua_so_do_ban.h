#pragma once
// The table layout editor without widgets: a working copy of the layout, the selected area and
// the edits of the editor screen; and the check that refuses a new table count while an open
// table would fall outside it.
#include <optional>

#include <QList>
#include <QString>
#include <QVector>

#include "order/so_do_ban.h"

class SuaSoDoBan {
 public:
  static constexpr qint64 kToiDa = 400;  // the editor keeps the count within 1..400

  explicit SuaSoDoBan(const SoDoBan& soDo);

  const SoDoBan& soDo() const { return sd_; }
  // The selected area's index (-1 after the last area went); meaningful only with areas.
  int khuChon() const { return khuChon_; }
  const KhuVuc* khuDangChon() const;
  void chonKhu(int i);
  // Index of the first area (in area order) holding each table 1..soBan, -1 for none; entry 0
  // is unused. Kept up to date by every edit.
  const QVector<int>& khuTheoBan() const { return khuTheoBan_; }

  // Accepted for 1..400 only: the new count, and every table above it leaves its areas.
  bool doiSoBan(qint64 soBan);
  // Nothing without an area; a table of the selected area leaves it; any other table leaves
  // every area and joins the selected one.
  void bamBan(qint64 ban);
  // A new area with the name trimmed and in capitals, selected; a blank name adds nothing.
  bool themKhu(const QString& ten);
  bool doiTenKhu(int i, const QString& ten);
  // Removes area i (its tables then stand in no area); a selection past the end moves to the
  // last area.
  void xoaKhu(int i);

 private:
  void tinhLai();

  SoDoBan sd_;
  int khuChon_ = 0;
  QVector<int> khuTheoBan_;
};

namespace sua_so_do_ban {

// The open dine-in tables (below 9000; counter tickets are never part of the layout) that a
// count would leave out: above it, each once, ascending.
QList<qint64> banNgoai(const QList<qint64>& banMo, qint64 soBan);
// The refusal naming them.
QString loiNgoai(const QList<qint64>& ban, qint64 soBan);

}  // namespace sua_so_do_ban
