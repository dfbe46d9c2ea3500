#pragma once

#include <QString>

namespace ArchiveText {

// "2007-1-9", "2007/1/9", "2007.1.9", "20070109", "2007年1月9日" → "2007-01-09"; anything that is no
// calendar date → empty text.
QString normaliseDate(const QString& typed);

// The photo file name for a staff number and name: characters that would leave photos/ or that a
// file name cannot hold become "_", so the name always stays inside the folder.
QString photoFileName(const QString& number, const QString& name);

} // namespace ArchiveText
