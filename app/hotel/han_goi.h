#pragma once
// A time limit on a whole back-end call: the call's result, or TimeoutException when it has not
// ended within the limit. The call itself runs on; its late answer is dropped.
#include <QCoro/QCoroTask>

#include "base/doc_json.h"

namespace han_goi {

// ms <= 0: no limit.
QCoro::Task<Json> trongHan(QCoro::Task<Json> call, int ms);

}  // namespace han_goi
