/*
 * Looks up a symbol name in one fixed table and draws the matching icon as text: the font replaces
 * the icon's whole name with a single glyph. Painting first checks that both the font and the
 * table entry exist, then sizes the font from the text size and mirrors the few symbols that
 * follow the reading direction. The table, the font check and the mirrored set are each built at
 * first use and kept for the rest of the run.
 */
#include "symbols.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QSet>

namespace ostrel::ui {
namespace {

const QString iconFontFamily = QStringLiteral("Material Icons");

// Symbol name -> the Material Icons ligature drawing the same idea: every
// symbol any action, petal or window of the application names.
const QHash<QString, QString> &table()
{
    // Keys must be unique, as a later duplicate would silently replace the earlier entry; values
    // may repeat, as the plain and filled arrow.down.circle do. The two sides are separate
    // vocabularies: the symbol "number" draws the icon "tag", while the symbol "tag" draws "sell",
    // and "star" draws "star_border". So a value must not be looked up again as a key.
    static const QHash<QString, QString> icons {
        { QStringLiteral("4k.tv"), QStringLiteral("4k") },
        { QStringLiteral("app.badge"), QStringLiteral("apps") },
        { QStringLiteral("app.dashed"), QStringLiteral("category") },
        { QStringLiteral("archivebox"), QStringLiteral("archive") },
        { QStringLiteral("arrow.clockwise"), QStringLiteral("refresh") },
        { QStringLiteral("arrow.down.circle"), QStringLiteral("arrow_circle_down") },
        { QStringLiteral("arrow.down.circle.fill"), QStringLiteral("arrow_circle_down") },
        { QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("close_fullscreen") },
        { QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("sync") },
        { QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("open_in_full") },
        { QStringLiteral("arrow.up.right"), QStringLiteral("north_east") },
        { QStringLiteral("arrow.uturn.backward"), QStringLiteral("undo") },
        { QStringLiteral("c.circle"), QStringLiteral("copyright") },
        { QStringLiteral("camera.viewfinder"), QStringLiteral("center_focus_weak") },
        { QStringLiteral("captions.bubble"), QStringLiteral("closed_caption") },
        { QStringLiteral("character.cursor.ibeam"), QStringLiteral("drive_file_rename_outline") },
        { QStringLiteral("checkmark"), QStringLiteral("check") },
        { QStringLiteral("checkmark.circle"), QStringLiteral("check_circle_outline") },
        { QStringLiteral("checkmark.circle.fill"), QStringLiteral("check_circle") },
        { QStringLiteral("checkmark.seal.fill"), QStringLiteral("verified") },
        { QStringLiteral("chevron.down"), QStringLiteral("expand_more") },
        { QStringLiteral("chevron.left"), QStringLiteral("chevron_left") },
        { QStringLiteral("chevron.right"), QStringLiteral("chevron_right") },
        { QStringLiteral("chevron.up"), QStringLiteral("expand_less") },
        { QStringLiteral("circle"), QStringLiteral("radio_button_unchecked") },
        { QStringLiteral("circle.grid.cross"), QStringLiteral("grid_view") },
        { QStringLiteral("circle.lefthalf.filled"), QStringLiteral("contrast") },
        { QStringLiteral("crop"), QStringLiteral("crop") },
        { QStringLiteral("cursorarrow.motionlines"), QStringLiteral("mouse") },
        { QStringLiteral("doc"), QStringLiteral("insert_drive_file") },
        { QStringLiteral("doc.audio"), QStringLiteral("audio_file") },
        { QStringLiteral("doc.on.clipboard"), QStringLiteral("content_paste") },
        { QStringLiteral("doc.on.doc"), QStringLiteral("content_copy") },
        { QStringLiteral("doc.on.doc.fill"), QStringLiteral("file_copy") },
        { QStringLiteral("doc.richtext"), QStringLiteral("article") },
        { QStringLiteral("doc.text"), QStringLiteral("description") },
        { QStringLiteral("doc.video"), QStringLiteral("video_file") },
        { QStringLiteral("doc.zipper"), QStringLiteral("folder_zip") },
        { QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("wifi_tethering") },
        { QStringLiteral("envelope"), QStringLiteral("mail") },
        { QStringLiteral("exclamationmark.triangle"), QStringLiteral("warning_amber") },
        { QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("warning") },
        { QStringLiteral("eye"), QStringLiteral("visibility") },
        { QStringLiteral("eye.slash"), QStringLiteral("visibility_off") },
        { QStringLiteral("film"), QStringLiteral("movie") },
        { QStringLiteral("folder"), QStringLiteral("folder") },
        { QStringLiteral("gearshape"), QStringLiteral("settings") },
        { QStringLiteral("highlighter"), QStringLiteral("highlight") },
        { QStringLiteral("info.circle"), QStringLiteral("info_outline") },
        { QStringLiteral("keyboard"), QStringLiteral("keyboard") },
        { QStringLiteral("link"), QStringLiteral("link") },
        { QStringLiteral("list.bullet.rectangle"), QStringLiteral("list_alt") },
        { QStringLiteral("location.slash"), QStringLiteral("location_off") },
        { QStringLiteral("lock.shield"), QStringLiteral("security") },
        { QStringLiteral("lock.shield.fill"), QStringLiteral("security") },
        { QStringLiteral("message"), QStringLiteral("message") },
        { QStringLiteral("moon.zzz.fill"), QStringLiteral("bedtime") },
        { QStringLiteral("music.note"), QStringLiteral("music_note") },
        { QStringLiteral("number"), QStringLiteral("tag") },
        { QStringLiteral("pause.circle"), QStringLiteral("pause_circle_outline") },
        { QStringLiteral("pause.fill"), QStringLiteral("pause") },
        { QStringLiteral("pencil.and.scribble"), QStringLiteral("draw") },
        { QStringLiteral("person.crop.circle.badge.minus"), QStringLiteral("person_remove") },
        { QStringLiteral("photo"), QStringLiteral("photo") },
        { QStringLiteral("photo.on.rectangle"), QStringLiteral("photo_library") },
        { QStringLiteral("photo.stack"), QStringLiteral("burst_mode") },
        { QStringLiteral("play.circle"), QStringLiteral("play_circle_outline") },
        { QStringLiteral("play.fill"), QStringLiteral("play_arrow") },
        { QStringLiteral("play.rectangle"), QStringLiteral("smart_display") },
        { QStringLiteral("plus"), QStringLiteral("add") },
        { QStringLiteral("power"), QStringLiteral("power_settings_new") },
        { QStringLiteral("rectangle"), QStringLiteral("crop_square") },
        { QStringLiteral("rotate.right"), QStringLiteral("rotate_right") },
        { QStringLiteral("scissors"), QStringLiteral("content_cut") },
        { QStringLiteral("scribble"), QStringLiteral("gesture") },
        { QStringLiteral("shippingbox"), QStringLiteral("inventory_2") },
        { QStringLiteral("signature"), QStringLiteral("history_edu") },
        { QStringLiteral("speaker.slash"), QStringLiteral("volume_off") },
        { QStringLiteral("speedometer"), QStringLiteral("speed") },
        { QStringLiteral("square.and.arrow.up"), QStringLiteral("ios_share") },
        { QStringLiteral("square.fill.on.square.fill"), QStringLiteral("flip_to_back") },
        { QStringLiteral("star"), QStringLiteral("star_border") },
        { QStringLiteral("star.fill"), QStringLiteral("star") },
        { QStringLiteral("tag"), QStringLiteral("sell") },
        { QStringLiteral("text.alignleft"), QStringLiteral("format_align_left") },
        { QStringLiteral("text.viewfinder"), QStringLiteral("document_scanner") },
        { QStringLiteral("textformat"), QStringLiteral("text_fields") },
        { QStringLiteral("trash"), QStringLiteral("delete") },
        { QStringLiteral("tray"), QStringLiteral("inbox") },
        { QStringLiteral("tray.and.arrow.down"), QStringLiteral("move_to_inbox") },
        { QStringLiteral("tray.full"), QStringLiteral("all_inbox") },
        { QStringLiteral("video.badge.gearshape"), QStringLiteral("video_settings") },
        { QStringLiteral("waveform"), QStringLiteral("graphic_eq") },
        { QStringLiteral("wrench.and.screwdriver"), QStringLiteral("build") },
        { QStringLiteral("xmark"), QStringLiteral("close") },
    };
    return icons;
}

bool fontInstalled()
{
    // The font database is asked once, at the first call, and the answer is kept. A font added
    // after that is not noticed, so an application that brings its own copy has to register it
    // before anything asks for or paints a symbol.
    static const bool installed = QFontDatabase::families().contains(iconFontFamily);
    return installed;
}

} // namespace

QStringList Symbols::symbolNames()
{
    // A hash gives its keys in no fixed order, so they are sorted to make the list the same from
    // run to run.
    QStringList names = table().keys();
    names.sort();
    return names;
}

QString Symbols::fontFamily()
{
    return iconFontFamily;
}

QString Symbols::iconName(const QString &symbol)
{
    // An unknown name gives a null string rather than an error. The font is not checked here, so a
    // name can come back on a machine that cannot draw it.
    return table().value(symbol);
}

bool Symbols::isAvailable(const QString &symbol)
{
    // Both halves are needed: the table may know a symbol whose font is missing, and the font may
    // hold icons no symbol maps to.
    return fontInstalled() && table().contains(symbol);
}

qreal Symbols::side(qreal pointSize)
{
    // Left unrounded for the caller to round: a text size of 13 gives 16.25, which paint() turns
    // into a 16 pixel font. The widgets take their size from here too, so a change of the factor
    // moves the drawing and the layouts together.
    return pointSize * 1.25;
}

bool Symbols::followsReading(const QString &symbol)
{
    // Matched by exact name. In a right-to-left layout "chevron.left" is drawn pointing right,
    // while "arrow.up.right", which is not in the set, keeps its direction. A new back, forward or
    // undo symbol has to be added here as well as to the table.
    static const QSet<QString> symbols {
        QStringLiteral("arrow.uturn.backward"),
        QStringLiteral("chevron.left"),
        QStringLiteral("chevron.right"),
    };
    return symbols.contains(symbol);
}

void Symbols::paint(QPainter &painter,
                    const QString &symbol,
                    const QRectF &box,
                    const QColor &color,
                    qreal pointSize,
                    Qt::LayoutDirection direction)
{
    // Without the font, a substitute would write out the icon's name, such as "expand_more", as
    // ordinary letters; drawing nothing is preferred.
    if (!isAvailable(symbol)) {
        return;
    }
    QFont font(iconFontFamily);
    // Pixels, not points, so that the icon fits the square that side() gives whatever the screen's
    // resolution. The box does not scale the icon: it only places it, and a box smaller than the
    // icon does not shrink it.
    font.setPixelSize(qRound(side(pointSize)));
    // Never let another font draw the ligature's letters.
    font.setStyleStrategy(QFont::NoFontMerging);
    // The font, pen, direction and transform set below are undone by restore(), so a caller can go
    // on painting with its own. The early return above comes before this, which keeps the two
    // calls paired.
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    // The icon's name is Latin text to be shaped left to right, even when the painter belongs to a
    // right-to-left widget. The reading direction acts only through the mirroring below.
    painter.setLayoutDirection(Qt::LeftToRight);
    if (direction == Qt::RightToLeft && followsReading(symbol)) {
        // Mirrored about the box's upright middle line.
        painter.translate(2 * box.center().x(), 0);
        // The last transform set is the first applied to a point, so x becomes -x and then 2 *
        // centre - x. For a box from 10 to 30 the centre is 20 and x = 12 lands on 28: the box
        // covers itself, with its content turned round. Scaling before translating would send the
        // icon off to the other side of the origin.
        painter.scale(-1, 1);
    }
    painter.drawText(box, Qt::AlignCenter, iconName(symbol));
    painter.restore();
}

} // namespace ostrel::ui
