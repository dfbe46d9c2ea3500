#pragma once

#include <QString>

class QLabel;
class QWidget;

// Pieces that several dialogs share.
namespace FormParts {

// A strip showing a picture of the program (bg/...); a missing picture leaves a plain panel.
QLabel* sidePicture(QWidget* parent, const QString& asset, int widthTwips);
// A band in the highlight colour with white bold text.
QLabel* headerBand(QWidget* parent, const QString& text);
// Makes the label the buddy of the control and gives the control the label's text as its
// screen-reader name (without the blanks used for spacing).
void labelFor(QLabel* label, QWidget* control);

} // namespace FormParts
