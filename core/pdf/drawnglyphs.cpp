/*
 * Finds where glyphs start by following the text state of a page's content stream.
 * DrawnGlyphs::page opens the document on the first call and runs a ContentReader over the page;
 * the reader collects operands until an operator arrives, then changes its state or shows a
 * string. Showing a string needs the font's advances, since each glyph starts where the one before
 * it ended. A form gets a nested reader that shares the glyph list, the font cache and the set of
 * open forms, so its glyphs land in drawing order.
 */
#include "drawnglyphs.h"
#include "pdffilesource.h"

#include "foundation/localpath.h"

#include <QRectF>
#include <QTransform>

#include <map>
#include <optional>
#include <set>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace ostrel::pdf {
namespace {

// Form XObjects drawn inside each other deeper than this are left out.
constexpr int deepestForm = 8;

// A missing key or an object of another type gives the fallback, so callers can read optional
// entries without checking them first.
double number(QPDFObjectHandle object, double fallback = 0)
{
    return object.isNumber() ? object.getNumericValue() : fallback;
}

// A PDF matrix [a b c d e f] as Qt holds it (both map row vectors).
QTransform matrixOf(QPDFObjectHandle array)
{
    // Anything but six elements, such as a form without /Matrix, gives the identity.
    if (!array.isArray() || array.getArrayNItems() != 6) {
        return {};
    }
    return QTransform(number(array.getArrayItem(0), 1),
        number(array.getArrayItem(1)),
        number(array.getArrayItem(2)),
        number(array.getArrayItem(3), 1),
        number(array.getArrayItem(4)),
        number(array.getArrayItem(5)));
}

// What a font tells of its glyphs' advances.
struct FontMetrics {
    bool twoBytes = false; // Identity-H: every code two bytes
    bool known = false; // advances are given
    // Type 3 fonts replace this with the scale of their own matrix.
    double scale = 0.001; // glyph space to text space
    std::map<unsigned, double> widths;
    // In glyph space like the widths, for codes that have no entry there.
    double missingWidth = 0;

    // No value means the pen position after this glyph cannot be told, which differs from an
    // advance of 0. The result is for font size 1: a width of 500 at scale 0.001 gives 0.5.
    std::optional<double> advance(unsigned code) const
    {
        if (!known) {
            return std::nullopt;
        }
        const auto found = widths.find(code);
        return (found != widths.end() ? found->second : missingWidth) * scale;
    }
};

FontMetrics simpleFont(QPDFObjectHandle font)
{
    FontMetrics metrics;
    QPDFObjectHandle widths = font.getKey("/Widths");
    if (!widths.isArray()) {
        return metrics; // the standard fonts: their metrics are not in the file
    }
    if (font.getKey("/Subtype").isNameAndEquals("/Type3")) {
        metrics.scale = number(font.getKey("/FontMatrix").getArrayItem(0), 0.001);
    }
    // /Widths starts at /FirstChar: with 32 there, the third width belongs to code 34. A negative
    // number is raised to 0 because converting it to unsigned is undefined.
    const unsigned first = unsigned(std::max(0.0, number(font.getKey("/FirstChar"))));
    const int count = widths.getArrayNItems();
    for (int i = 0; i < count; ++i) {
        metrics.widths[first + unsigned(i)] = number(widths.getArrayItem(i));
    }
    metrics.missingWidth = number(font.getKey("/FontDescriptor").getKey("/MissingWidth"));
    // Set last, so that the early return above leaves the advances unknown.
    metrics.known = true;
    return metrics;
}

FontMetrics compositeFont(QPDFObjectHandle font)
{
    FontMetrics metrics;
    if (!font.getKey("/Encoding").isNameAndEquals("/Identity-H")) {
        return metrics; // other code lengths, or vertical writing
    }
    metrics.twoBytes = true;
    QPDFObjectHandle descendant = font.getKey("/DescendantFonts").getArrayItem(0);
    // Without /DW a glyph is 1000 units wide, which is one em at the default scale.
    metrics.missingWidth = number(descendant.getKey("/DW"), 1000);
    // /W lists "first [w1 w2 ...]" and "first last w".
    QPDFObjectHandle w = descendant.getKey("/W");
    const int count = w.isArray() ? w.getArrayNItems() : 0;
    // Entries take two or three elements. [1 [500 600] 5 7 400] gives code 1 width 500, code 2
    // width 600 and codes 5 to 7 width 400, with i going 0, 2, 5. A single element left at the end
    // is ignored.
    for (int i = 0; i + 1 < count;) {
        const unsigned first = unsigned(std::max(0.0, number(w.getArrayItem(i))));
        QPDFObjectHandle next = w.getArrayItem(i + 1);
        if (next.isArray()) {
            const int n = next.getArrayNItems();
            for (int k = 0; k < n; ++k) {
                metrics.widths[first + unsigned(k)] = number(next.getArrayItem(k));
            }
            i += 2;
        } else if (i + 2 < count) {
            const unsigned last = unsigned(std::max(0.0, number(next)));
            const double width = number(w.getArrayItem(i + 2));
            // A range wider than any font is damage, not widths.
            for (unsigned code = first; code <= last && code - first < 0x10000; ++code) {
                metrics.widths[code] = width;
            }
            i += 3;
        } else {
            // A range cut off before its width: the entries read so far stay in use.
            break;
        }
    }
    metrics.known = true;
    return metrics;
}

// The state a content stream draws text with.
struct GraphicsState {
    QTransform ctm;
    // Not owned: it points into the document's font cache or a reader's m_direct. Null until a Tf
    // finds a font, and strings shown meanwhile note nothing.
    const FontMetrics *font = nullptr;
    double fontSize = 0;
    double charSpace = 0;
    double wordSpace = 0;
    double horizontalScale = 1;
    double leading = 0;
    double rise = 0;
};

// Reads one content stream (a page's, or a form's inside it), operator by
// operator, and notes where each glyph starts.
class ContentReader final : public QPDFObjectHandle::ParserCallbacks {
public:
    ContentReader(const QTransform &device,
        std::map<QPDFObjGen, FontMetrics> &fonts,
        QList<QPointF> &glyphs,
        std::set<QPDFObjGen> &openForms)
        : m_device(device)
        , m_fonts(fonts)
        , m_glyphs(glyphs)
        , m_openForms(openForms)
    {
    }

    // Starts from a copy of the caller's state and an empty stack of saved ones, so an unmatched Q
    // inside a form cannot restore the state of the page around it. The stack is not cleared here:
    // use a new reader for each stream.
    void read(QPDFObjectHandle content, QPDFObjectHandle resources, const GraphicsState &state, int depth)
    {
        m_resources = resources;
        m_state = state;
        m_depth = depth;
        QPDFObjectHandle::parseContentStream(content, this);
    }

    void handleObject(QPDFObjectHandle object, size_t, size_t) override
    {
        if (!object.isOperator()) {
            // Operands come before their operator in a content stream, so they wait here until it
            // arrives.
            m_operands.push_back(object);
            return;
        }
        try {
            run(object.getOperatorValue());
        } catch (const std::exception &) {
            // A damaged operator draws nothing here; the rest still counts.
        }
        // Also reached after an exception, or the operands of a damaged operator would be taken
        // for those of the next one.
        m_operands.clear();
    }

    void handleEOF() override { }

private:
    double operand(size_t i) const { return i < m_operands.size() ? number(m_operands[i]) : 0; }

    void run(const std::string &op)
    {
        if (op == "q") {
            m_saved.push_back(m_state);
        } else if (op == "Q") {
            if (!m_saved.empty()) {
                m_state = m_saved.back();
                m_saved.pop_back();
            }
        } else if (op == "cm" && m_operands.size() == 6) {
            // With row vectors the left factor applies first: the new matrix acts inside the space
            // set up so far.
            m_state.ctm
                = QTransform(operand(0), operand(1), operand(2), operand(3), operand(4), operand(5)) * m_state.ctm;
        } else if (op == "BT") {
            // A text object resets both matrices, while font, spacing and leading carry over from
            // before it.
            m_line = QTransform();
            m_text = QTransform();
        } else if (op == "Tf" && m_operands.size() == 2) {
            m_state.font = fontNamed(m_operands[0]);
            m_state.fontSize = operand(1);
        } else if (op == "Tc") {
            m_state.charSpace = operand(0);
        } else if (op == "Tw") {
            m_state.wordSpace = operand(0);
        } else if (op == "Tz") {
            m_state.horizontalScale = operand(0) / 100;
        } else if (op == "TL") {
            m_state.leading = operand(0);
        } else if (op == "Ts") {
            m_state.rise = operand(0);
        } else if (op == "Td") {
            moveLine(operand(0), operand(1));
        } else if (op == "TD") {
            // "0 -14 TD" sets a leading of 14, so a T* after it moves down another 14.
            m_state.leading = -operand(1);
            moveLine(operand(0), operand(1));
        } else if (op == "Tm" && m_operands.size() == 6) {
            m_line = QTransform(operand(0), operand(1), operand(2), operand(3), operand(4), operand(5));
            m_text = m_line;
        } else if (op == "T*") {
            moveLine(0, -m_state.leading);
        } else if (op == "Tj" && !m_operands.empty()) {
            show(m_operands.back());
        } else if (op == "'" && !m_operands.empty()) {
            moveLine(0, -m_state.leading);
            show(m_operands.back());
        } else if (op == "\"" && m_operands.size() == 3) {
            // The spacings must be set before the string is shown, and they stay in force
            // afterwards.
            m_state.wordSpace = operand(0);
            m_state.charSpace = operand(1);
            moveLine(0, -m_state.leading);
            show(m_operands[2]);
        } else if (op == "TJ" && !m_operands.empty()) {
            showArray(m_operands.back());
        } else if (op == "Do" && !m_operands.empty()) {
            drawForm(m_operands.back());
        }
    }

    void moveLine(double tx, double ty)
    {
        // Offsets count from the start of the current line, not from where the last string left
        // the pen; that is why m_line is kept apart from m_text.
        m_line = QTransform::fromTranslate(tx, ty) * m_line;
        m_text = m_line;
    }

    const FontMetrics *fontNamed(QPDFObjectHandle name)
    {
        if (!name.isName()) {
            return nullptr;
        }
        QPDFObjectHandle font = m_resources.getKey("/Font").getKey(name.getName());
        if (!font.isDictionary()) {
            return nullptr;
        }
        // The cache goes by object id, not by name, because another page or form may use the same
        // name for a different font.
        const QPDFObjGen id = font.getObjGen();
        if (id.isIndirect()) {
            if (const auto found = m_fonts.find(id); found != m_fonts.end()) {
                return &found->second;
            }
        }
        FontMetrics metrics
            = font.getKey("/Subtype").isNameAndEquals("/Type0") ? compositeFont(font) : simpleFont(font);
        if (!id.isIndirect()) {
            // Direct fonts have no id of their own and would share one cache entry. Each is held
            // by pointer so that its address survives growth of the vector; m_state and m_saved
            // may still point to it.
            m_direct.push_back(std::make_unique<FontMetrics>(std::move(metrics)));
            return m_direct.back().get();
        }
        // Map entries keep their address when others are added, so the pointer stays good for
        // later pages too.
        return &(m_fonts[id] = std::move(metrics));
    }

    // Notes each glyph of a shown string and moves past it; false once an
    // advance is unknown, after which the operation's glyphs are not known.
    bool show(QPDFObjectHandle string)
    {
        const FontMetrics *font = m_state.font;
        if (!string.isString() || !font) {
            return false;
        }
        const std::string bytes = string.getStringValue();
        const size_t step = font->twoBytes ? 2 : 1;
        const double scale = m_state.horizontalScale;
        // Scales a glyph to the font size and lifts it by the rise. Only the rise moves the
        // glyph's origin, which is the point noted below.
        const QTransform size(m_state.fontSize * scale, 0, 0, m_state.fontSize, 0, m_state.rise);
        // An odd byte at the end of a two-byte string is dropped.
        for (size_t i = 0; i + step <= bytes.size(); i += step) {
            // Bytes 01 02 give code 258. The casts keep bytes from 0x80 up from turning negative
            // where char is signed.
            const unsigned code
                = step == 2 ? unsigned(uint8_t(bytes[i])) << 8 | uint8_t(bytes[i + 1]) : unsigned(uint8_t(bytes[i]));
            const std::optional<double> width = font->advance(code);
            if (!width) {
                return false;
            }
            m_glyphs.append((size * m_text * m_state.ctm * m_device).map(QPointF(0, 0)));
            // Word spacing applies to the single-byte code 32, not to a two-byte code of that
            // value.
            const double space = step == 1 && code == 32 ? m_state.wordSpace : 0;
            // A width of 0.5 at size 12 with character spacing 1 moves the pen 7 units, or 3.5 at
            // a horizontal scale of 0.5.
            const double advance = (*width * m_state.fontSize + m_state.charSpace + space) * scale;
            m_text = QTransform::fromTranslate(advance, 0) * m_text;
        }
        return true;
    }

    void showArray(QPDFObjectHandle array)
    {
        if (!array.isArray()) {
            return;
        }
        const int count = array.getArrayNItems();
        for (int i = 0; i < count; ++i) {
            QPDFObjectHandle item = array.getArrayItem(i);
            if (item.isNumber()) {
                // Numbers are thousandths of the font size, and positive ones pull the pen back:
                // 250 at size 12 shifts it by -3.
                const double shift = -item.getNumericValue() / 1000 * m_state.fontSize * m_state.horizontalScale;
                m_text = QTransform::fromTranslate(shift, 0) * m_text;
            } else if (!show(item)) {
                // Later strings start where this one ends, so without its advance their positions
                // are unknown as well.
                return;
            }
        }
    }

    void drawForm(QPDFObjectHandle name)
    {
        // The page has depth 0, so forms are read at depths 1 to 8.
        if (!name.isName() || m_depth >= deepestForm) {
            return;
        }
        QPDFObjectHandle form = m_resources.getKey("/XObject").getKey(name.getName());
        // The insertion is tested last, so only a form about to be read enters the set. It fails
        // for a form that is still being drawn, which stops one that draws itself, directly or
        // through others.
        if (!form.isStream() || !form.getDict().getKey("/Subtype").isNameAndEquals("/Form")
            || !m_openForms.insert(form.getObjGen()).second) {
            return;
        }
        QPDFObjectHandle dict = form.getDict();
        QPDFObjectHandle resources = dict.getKey("/Resources");
        // A copy: what the form changes does not reach the text drawn after it.
        GraphicsState state = m_state;
        state.ctm = matrixOf(dict.getKey("/Matrix")) * m_state.ctm;
        ContentReader inner(m_device, m_fonts, m_glyphs, m_openForms);
        // A form without resources of its own looks names up in those of the stream that draws it.
        inner.read(form, resources.isDictionary() ? resources : m_resources, state, m_depth + 1);
        // Taken out again so that the same form can be drawn a second time on the page.
        m_openForms.erase(form.getObjGen());
    }

    const QTransform m_device;
    std::map<QPDFObjGen, FontMetrics> &m_fonts;
    std::vector<std::unique_ptr<FontMetrics>> m_direct;
    QList<QPointF> &m_glyphs;
    std::set<QPDFObjGen> &m_openForms;
    QPDFObjectHandle m_resources;
    GraphicsState m_state;
    std::vector<GraphicsState> m_saved;
    std::vector<QPDFObjectHandle> m_operands;
    // Where the current line starts; moves to a new line count from here.
    QTransform m_line;
    // The pen: the line's matrix moved on by the glyphs shown since.
    QTransform m_text;
    int m_depth = 0;
};

QRectF rectangleOf(QPDFObjectHandle box)
{
    // An invalid rectangle stands for a missing or damaged box, which deviceOf tests for;
    // normalising accepts corners given in either order.
    if (!box.isRectangle()) {
        return {};
    }
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    return QRectF(QPointF(r.llx, r.lly), QPointF(r.urx, r.ury)).normalized();
}

// From user space to the page as poppler lays out its text at 72 dots per
// inch before turning it by the page's rotation: the crop box (within the
// media box), y downwards.
QTransform deviceOf(QPDFPageObjectHelper &page)
{
    const QRectF media = rectangleOf(page.getMediaBox());
    QRectF crop = rectangleOf(page.getCropBox());
    // If just one box is valid, that one counts. A crop box from (10, 20) to (310, 420) then takes
    // its upper left corner (10, 420) to (0, 0) and its lower left corner (10, 20) to (0, 400).
    crop = crop.isValid() && media.isValid() ? crop.intersected(media) : (media.isValid() ? media : crop);
    // PDF boxes grow upwards: the rectangle's top is the box's lower edge.
    return QTransform(1, 0, 0, -1, -crop.left(), crop.bottom());
}

} // namespace

struct DrawnGlyphs::Document {
    // Declared first and so destroyed last, after the page helpers that refer to it.
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
    // Kept across pages, so a font used on many pages has its widths read once.
    std::map<QPDFObjGen, FontMetrics> fonts;
};

DrawnGlyphs::DrawnGlyphs(QString path)
    : m_path(std::move(path))
{
}

// Defaulted here because destroying m_document needs the complete Document, which the header only
// declares.
DrawnGlyphs::~DrawnGlyphs() = default;
DrawnGlyphs::DrawnGlyphs(DrawnGlyphs &&) noexcept = default;
DrawnGlyphs &DrawnGlyphs::operator=(DrawnGlyphs &&) noexcept = default;

QList<QPointF> DrawnGlyphs::page(int pageIndex)
{
    if (!m_opened) {
        // Set before the attempt: a file that cannot be opened is not tried again, and every later
        // call returns no glyphs.
        m_opened = true;
        try {
            auto document = std::make_unique<Document>();
            document->pdf.setSuppressWarnings(true);
            document->pdf.processInputSource(
                std::make_shared<PdfFileSource>(foundation::LocalPath::bytes(m_path).toStdString()));
            document->pages = QPDFPageDocumentHelper(document->pdf).getAllPages();
            // Handed over only once the pages are listed, so m_document is either null or
            // complete.
            m_document = std::move(document);
        } catch (const std::exception &) {
            return {};
        }
    }
    if (!m_document || pageIndex < 0 || size_t(pageIndex) >= m_document->pages.size()) {
        return {};
    }
    QList<QPointF> glyphs;
    try {
        QPDFPageObjectHelper &page = m_document->pages[size_t(pageIndex)];
        // Empty for each page, whatever the page before it left behind.
        std::set<QPDFObjGen> openForms;
        ContentReader reader(deviceOf(page), m_document->fonts, glyphs, openForms);
        // Resources may be inherited from the page tree, hence getAttribute instead of a plain key
        // lookup.
        reader.read(page.getObjectHandle().getKey("/Contents"), page.getAttribute("/Resources", false), {}, 0);
    } catch (const std::exception &) {
        // The glyphs gathered before the failure are dropped, so a page that broke off is not
        // taken for a whole one.
        return {};
    }
    return glyphs;
}

} // namespace ostrel::pdf
