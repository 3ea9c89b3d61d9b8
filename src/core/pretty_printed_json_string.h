#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelvo {

// JSON data (an object or an array) printed again over several indented
// lines; none when the data is not JSON. Response bodies in error
// descriptions are shown this way.
std::optional<QString> prettyPrintedJSONString(const QByteArray& data);

}  // namespace kelvo
