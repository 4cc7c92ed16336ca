#pragma once
// The customer search of the Customers tab: an index built once per load of the local customers
// (renewed after a catalog download or a quick-add), searched on every keystroke without a read
// of the database. A customer matches when its name in lower case contains the search text, or
// its mobile number, as stored, contains it; matches keep the table's natural order.
#include <memory>

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include "db/tables.h"

class ChiMucKhach {
 public:
  ChiMucKhach() = default;
  static std::shared_ptr<const ChiMucKhach> tao(QList<Customer> rows);

  // The positions of the matching customers for a search text already trimmed and lower-cased;
  // an empty text gives every customer. A text that extends the previous one (the next
  // keystroke) looks only at the previous matches.
  QVector<int> tim(const QString& tuKhoa) const;
  const Customer& khach(int i) const { return rows_[i]; }
  const QList<Customer>& tatCa() const { return rows_; }
  qsizetype size() const { return rows_.size(); }

  // The name a customer is shown and assigned under: its name, "Customers" when it has none.
  static QString tenHien(const Customer& c);

 private:
  // Every row's text followed by a U+0000 (which no search text holds, so a match never spans two
  // rows), and where each row's text begins.
  struct Cot {
    QString chu;
    QVector<qsizetype> batDau;
    void them(const QString& t);
    void danh(const QString& tuKhoa, QVector<char>& khop) const;
    QStringView dong(int i) const;
  };
  QList<Customer> rows_;
  Cot ten_;
  Cot sdt_;
  // For one-character searches (the first keystroke): the rows holding each character in their
  // name or number, ascending.
  QHash<char16_t, QVector<int>> kyTu_;
  // The last search and its matches (searches run on the UI thread only).
  mutable QString truoc_;
  mutable QVector<int> ketQuaTruoc_;
};
