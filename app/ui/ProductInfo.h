// The product's name and version as the windows show it (not translated).
#pragma once

#include <QString>

namespace ProductInfo {
QString fullStringVersion();
}
