/*
 * Replaces the clipboard's content with plain text, or does nothing without a clipboard.
 */
#include "ui/kit/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace palvio {

void Clipboard::copy(const QString &text) const {
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace palvio
