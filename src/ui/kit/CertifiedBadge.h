#pragma once
// The badge a certified capture device carries in the video-source list: the badge picture with
// its word drawn on it.
#include <QImage>
#include <QString>

// The normal or hover badge picture with `word` (the translated "certified") drawn at (20, 1) in
// the certified caption style; a null image when the picture is missing.
QImage makeCertifiedBadge(bool hover, const QString& word);
