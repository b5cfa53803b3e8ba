// Column access of rows: every reader and writer of a row's values goes
// through these, as value cells, as integers, references or raw bytes read
// straight from the packed entry, with the change marks and the calculated
// columns of record buffers.
//
// Columns 1 to the count are columns; 0 is the row itself in change marks
// and reads as empty; -n is header word n. Reading or writing a column
// beyond the count grows the row's columns.
#include <cmath>
#include <cstring>

#include "core/memory/byte_order.h"
#include "core/rows/list_object.h"
#include "core/rows/plain_figure.h"
#include "core/rows/record_definition.h"
#include "core/rows/row_services.h"
#include "core/text/character_table.h"
#include "core/text/number_text.h"
#include "core/values/date_format.h"
#include "core/values/text_block_append.h"
#include "core/values/value_cell.h"
#include "core/values/value_containers.h"
#include "core/values/value_types.h"

namespace {

// Columns of this declared type hold a variable reference, and columns of
// TypeObject an object, which reads and writes go through.
constexpr int32_t ColumnTypeReference = 32;

// Dereferences in progress, program-wide.
int32_t g_dereferences = 0;

// Counts one dereference for as long as it lives, also through an unwind.
class DereferenceScope {
public:
    DereferenceScope() { ++g_dereferences; }
    ~DereferenceScope() { --g_dereferences; }
    DereferenceScope(const DereferenceScope&) = delete;
    DereferenceScope& operator=(const DereferenceScope&) = delete;
};

// A reference of the reference owner's making, freed at the end of scope.
class OwnReference {
public:
    // The service table may have no reference to give, so the pointer can stay null; users of this
    // class test Get or NamesSomething before they use it.
    OwnReference() {
        const VariableReferenceOperations& references = RowServices().references;
        m_reference = references.make();
    }
    ~OwnReference() {
        const VariableReferenceOperations& references = RowServices().references;
        if (m_reference == nullptr)
            return;
        // An object the reference owns is let go through clear before destroy frees the reference
        // itself, so this order has to stay.
        if (references.ownsObject(m_reference))
            references.clear(m_reference);
        references.destroy(m_reference);
    }
    OwnReference(const OwnReference&) = delete;
    OwnReference& operator=(const OwnReference&) = delete;
    VariableReference* Get() const { return m_reference; }
    // False both when no reference could be made and when one was made but nothing has been
    // assigned to it.
    bool NamesSomething() const {
        const VariableReferenceOperations& references = RowServices().references;
        return m_reference != nullptr && !references.isUnset(m_reference);
    }

private:
    VariableReference* m_reference = nullptr;
};

// The order of the arguments matters: the first is the value's type, the second the column's. An
// integer passes for a number column, but a number given for an integer column is not the same
// type and has to be converted.
bool SameValueType(int32_t first, int32_t second) {
    auto normal = [](int32_t type) { return type == TypeInteger2 ? TypeInteger : type; };
    if (normal(first) == normal(second))
        return true;
    // An integer given for a number column counts as a number.
    return second == TypeNumber && normal(first) == TypeInteger;
}

bool HoldsData(const ValueCell& value) {
    // Relies on the numeric order of the kinds: those below KindInline, such as KindEmpty, carry
    // no value, and everything from KindInline up does. A new kind must be numbered on the right
    // side of that border.
    return value.Kind() >= KindInline;
}

// The scales of every count of places a subtype holds: those to 22 are
// exact, the rest are what pow gives, worked out once.
struct DecimalPowers {
    // One entry for each value the mask can yield, so a subtype masked with SubtypeDecimalsMask is
    // always a valid index.
    double powers[SubtypeDecimalsMask + 1];
    DecimalPowers() {
        // The test at 22 also keeps the index inside ExactPowers, whose last entry is 1e22.
        for (int places = 0; places <= SubtypeDecimalsMask; ++places)
            powers[places] = places <= 22 ? ExactPowers[places] : std::pow(10.0, places);
    }
    static constexpr double ExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
};
const DecimalPowers Scales;

} // namespace

double DecimalScale(int places) {
    // A count outside the table, a negative one included, is worked out on each call; -2 gives
    // 0.01.
    if (places >= 0 && places <= SubtypeDecimalsMask)
        return Scales.powers[places];
    return std::pow(10.0, places);
}

// ---------------------------------------------------------------------------
// Cells

void ListObject::MakeCellUsable(int16_t column) {
    // A row that stands for a record has to hold that record's data before its cells are looked
    // at, so this comes before the growing and the rebuilding. Callers pass a column of 1 or more;
    // only the upper end is tested here.
    if (m_record.Head().slot != nullptr && !m_status.current)
        RowServices().dataFiles.ensureRecordLoaded(m_record.Head().session, this);
    if (column > m_columnState.count)
        GrowColumns(column);
    // The count is tested again because GrowColumns may have left it below the column asked for,
    // and the index would then lie outside the array. Callers make the same test after this call.
    if (column <= m_columnState.count && m_columnState.columns[column].reload)
        RebuildCell(column);
}

// Gives null for the row itself, for header words and for a column the row could not be grown to.
// The pointer leads into the row's own cell array, so it should not be kept across anything that
// grows the row.
ValueCell* ListObject::ColumnCell(int16_t column, bool forChange) {
    if (column < 1)
        return nullptr;
    MakeCellUsable(column);
    return UsableColumnCell(column, forChange);
}

// The second half of ColumnCell, for callers that have run MakeCellUsable themselves. It fills the
// cell from wherever its value still lies: a header word, a calculation, the packed entry or the
// legacy record.
ValueCell* ListObject::UsableColumnCell(int16_t column, bool forChange) {
    if (column > m_columnState.count)
        return nullptr;
    ColumnDefinition& definition = m_columnState.columns[column];
    ValueCell& cell = m_columnState.cells[column];
    if (definition.valueType == TypeInteger2) {
        // The cell is only a copy of header word -1 and is filled anew on each access, since the
        // header word can change without the cell.
        cell.SetInteger(GetRowHeaderWord(-1));
    } else {
        if (m_columnState.calculated && !(definition.state & (ColumnNeedsPacking | ColumnChanged))) {
            // The marks are set before the calculation runs. If the calculation reads this same
            // column, it finds them set and does not start itself again. They also make the result
            // last: the column is calculated once and not again until both marks are cleared.
            definition.state |= ColumnNeedsPacking | ColumnChanged;
            ComputeColumnValue(column);
        }
        // A cell that refers to this very row and column has its value still in the packed entry
        // and is unpacked now. A reference to another row or column is a value in its own right
        // and is left alone.
        if (cell.Kind() == KindRowColumn && cell.Pointer() == this && cell.Column() == column)
            UnpackColumn(column, definition, cell);
        else if (m_legacy.active && (cell.Kind() == KindRowColumnAlternate || cell.Kind() == KindEmpty))
            RowServices().dataFiles.loadLegacyColumn(this, column);
    }
    // The marks are set before the caller has written anything, so forChange is to be asked for
    // only when a write through the returned pointer follows.
    if (forChange) {
        m_status.changed = 1;
        definition.state |= ColumnChanged | ColumnNeedsPacking;
    }
    return &cell;
}

// A quick look that changes nothing: it loads, grows, rebuilds and calculates nothing. Null
// therefore does not mean an empty column, only that the value must be fetched through ColumnCell
// or GetColumnValue.
ValueCell* ListObject::PlainColumnCell(int16_t column) {
    if (column < 1 || column > m_columnState.count || m_columnState.calculated ||
        (m_record.Head().slot != nullptr && !m_status.current))
        return nullptr;
    const ColumnDefinition& definition = m_columnState.columns[column];
    // These columns take their value from somewhere other than the cell, so what the cell holds
    // must not be handed out as the column's value.
    if (definition.reload || definition.valueType == TypeInteger2 ||
        definition.valueType == ColumnTypeReference || definition.valueType == TypeObject)
        return nullptr;
    ValueCell& cell = m_columnState.cells[column];
    return cell.Kind() == KindInline ? &cell : nullptr;
}

// With raw set, a reference or object column gives its own cell; without it, the value it leads
// to. TypeAsStored leaves the value in the type it was found in.
void ListObject::GetColumnValue(int16_t column, int32_t type, uint8_t subtype, ValueCell& out, bool raw) {
    if (column == 0) {
        out.SetEmpty();
    } else if (column < 0) {
        out.SetInteger(GetRowHeaderWord(column));
    } else {
        MakeCellUsable(column);
        // Reached only when the row could not be grown; the result is then plainly empty and is
        // not converted to the type asked for.
        if (column > m_columnState.count) {
            out.SetEmpty();
            return;
        }
        int32_t declared = m_columnState.columns[column].valueType;
        if (declared == TypeInteger2) {
            out.SetInteger(GetRowHeaderWord(-1));
        } else if ((declared == ColumnTypeReference || declared == TypeObject) && !raw) {
            // The wanted type and subtype go along with the call, so the conversion at the end of
            // this method is left out for these columns.
            DereferenceColumn(column, type, subtype, out);
            return;
        } else {
            // MakeCellUsable has just run, so the shorter UsableColumnCell is enough here.
            ValueCell* cell = UsableColumnCell(column, false);
            if (cell != nullptr)
                out.AssignShared(*cell);
        }
    }
    if (type != TypeAsStored)
        out.ConvertTo(type, subtype);
}

void ListObject::DereferenceColumn(int16_t column, int32_t type, uint8_t subtype, ValueCell& out) {
    const VariableReferenceOperations& references = RowServices().references;
    OwnReference reference;
    bool fromObject = false;
    // The order of the tests counts: the reference has to exist before GetColumnAsReference writes
    // into it, and NamesSomething only means something afterwards. Whichever test fails, the
    // caller gets an empty value.
    if (reference.Get() == nullptr || !GetColumnAsReference(column, *reference.Get(), fromObject) ||
        !reference.NamesSomething() || g_dereferences >= DereferenceLimit) {
        out.SetEmpty();
        return;
    }
    // A reference bound to a column is served first and outside the count of dereferences. Its
    // value is taken as stored and then put through the stored-to-Windows character table.
    if (m_columnState.columns[column].valueType == ColumnTypeReference &&
        references.boundColumnValue(reference.Get(), TypeAsStored, 0, out)) {
        StoredToWindowsTable().TranslateValue(out);
        return;
    }
    // Reading the target may come back to GetColumnValue and dereference again. The count rises
    // for each such level, so references that lead round in a circle end at DereferenceLimit with
    // an empty value instead of using up the stack.
    DereferenceScope scope;
    if (!references.getValue(CurrentRowSession(), reference.Get(), type, subtype, out))
        out.SetEmpty();
}

void ListObject::StoreThroughReference(int16_t column, int32_t columnType, ValueCell& value) {
    const VariableReferenceOperations& references = RowServices().references;
    OwnReference reference;
    bool fromObject = false;
    // The same tests as in DereferenceColumn, with the same limit, since storing into the target
    // can lead through a further reference column.
    if (reference.Get() != nullptr && GetColumnAsReference(column, *reference.Get(), fromObject) &&
        reference.NamesSomething() && g_dereferences < DereferenceLimit) {
        DereferenceScope scope;
        references.setValue(CurrentRowSession(), reference.Get(), value);
        return;
    }
    // Only an object column reports that there was nothing to store into. For a reference column
    // that names nothing, the value is dropped without a sign.
    if (columnType == TypeObject)
        AssignmentRefused = true;
}

namespace {

// A number stored into a column of numbers of the subtype: rounded to its
// places.
void PrepareStoredNumber(ValueCell& value, uint8_t subtype, bool keepSubtype) {
    // Floating columns keep the number as it is, and so does a caller that asks to keep the
    // subtype. An integer given for a number column fails the type test and passes unchanged,
    // having no places to round.
    if (!keepSubtype && (subtype & SubtypeDecimalsMask) != SubtypeFloating && HoldsData(value) &&
        value.Type() == TypeNumber) {
        // The number may not yet lie in the cell itself, and InlineNumber reads it only from
        // there.
        value.UnpackNumber();
        double scale = DecimalScale(subtype & SubtypeDecimalsMask);
        // For a column of 2 places the scale is 100: 3.14159 becomes 314.159, is rounded to 314
        // and stored as 3.14.
        value.SetNumber(RoundNumber(value.InlineNumber() * scale) / scale, subtype);
        value.SetSubtype(subtype);
    }
}

// An integer stored into a column of integers of the subtype: a byte's
// worth for a short integer, and the column's places.
void PrepareStoredInteger(ValueCell& value, uint8_t subtype, bool keepSubtype) {
    // This limit holds whatever keepSubtype says, because the column has room for one byte only:
    // -5 is stored as 0 and 300 as 255.
    if ((subtype & SubtypeStoredSmall) && value.Type() == TypeInteger && HoldsData(value)) {
        int32_t integer = value.GetInteger();
        value.SetInteger(integer < 0 ? 0 : (integer > 255 ? 255 : integer));
    }
    // Only the bits for the places are passed on, so SubtypeStoredSmall stays a property of the
    // column and does not travel with the value.
    if (!keepSubtype && HoldsData(value) && (subtype & SubtypeDecimalsMask) != SubtypeFloating &&
        value.Subtype() != (subtype & SubtypeDecimalsMask))
        value.SetSubtype(subtype & SubtypeDecimalsMask);
}

} // namespace

// Brings the caller's value to the column's declared type and subtype; false
// when it has been stored already (a character value packed at once).
bool ListObject::PrepareStoredValue(int16_t column, ValueCell& value, bool keepSubtype) {
    // The value is the caller's own cell and is converted, cut or rounded in place, so the caller
    // sees it afterwards as the column took it. The result false tells SetColumnValue to assign
    // and mark nothing more.
    ColumnDefinition& definition = m_columnState.columns[column];
    int32_t type = definition.valueType;
    uint8_t subtype = definition.subtype;
    // A binary column takes a value of any type as it comes.
    if (type == TypeBinary)
        return true;
    // An integer bound for a number column is not converted, as SameValueType lets it through; it
    // stays an integer in the column.
    if (!SameValueType(value.Type(), type))
        value.ConvertTo(type, subtype);
    switch (type) {
    case TypeCharacter: {
        int32_t maximum = 0;
        const DefinitionOperations& definitions = RowServices().definitions;
        // The length is known only to the definition. Without one, or when its field is not of
        // character type, the maximum stays 0, which means no limit.
        if (m_columnState.definition != nullptr) {
            FieldType field;
            definitions.fieldType(m_columnState.definition, column, field);
            if (field.valueType == TypeCharacter)
                maximum = field.length;
        }
        if (maximum <= 0)
            return true;
        // The cut comes before the packing below, so that the packed entry never gets more than
        // the field's length.
        if (value.DataLength() > maximum)
            value.SetTextLength(maximum);
        // Fields longer than 255 are kept as a value in the cell and packed later; only those of 1
        // to 255 are written into the row's entry at once.
        if (maximum > 255)
            return true;
        int32_t longValues = 0;
        ValueCell& cell = m_columnState.cells[column];
        // The text goes into the packed entry first, and only then is the cell turned into a
        // reference to it. Done the other way round, the cell would point at the old entry.
        PackColumn(column, definition, value, false, false, longValues);
        if (!(cell.Kind() == KindRowColumn && cell.Pointer() == this && cell.Column() == column))
            cell.SetColumnReference(TypeCharacter, subtype, this, column, false);
        m_status.changed = 1;
        definition.state |= ColumnChanged;
        // The entry is already up to date, so the column counts as changed but must not be packed
        // again. This is where the marks differ from those SetColumnValue sets for other types.
        definition.state &= static_cast<uint8_t>(~ColumnNeedsPacking);
        return false;
    }
    case TypeDateTime:
        if (HoldsData(value) && value.Type() == TypeDateTime) {
            // The column's subtype is set first because the format is then asked for by that
            // subtype.
            value.SetSubtype(subtype);
            value.UnpackNumber();
            DateTime date = value.InlineDateTime();
            CountedText<80> format;
            value.GetDateFormat(format, subtype);
            // The date is brought down to the parts the column's format has, so that two dates
            // which look alike in this column are also stored alike.
            ClearUnformattedParts(date, format);
            value.SetDateTime(date, subtype);
        }
        return true;
    case TypeNumber:
        PrepareStoredNumber(value, subtype, keepSubtype);
        return true;
    case TypeInteger:
        PrepareStoredInteger(value, subtype, keepSubtype);
        return true;
    case TypeList:
        // A value that is a list already comes through here too, as the test above compares types
        // and not subtypes.
        value.ConvertTo(TypeList, subtype);
        return true;
    default:
        return true;
    }
}

// The value is not const: storing may convert it, and the caller's cell is left in the converted
// form. Column 0 takes no value, and negative columns write header words without touching any
// cell.
void ListObject::SetColumnValue(int16_t column, ValueCell& value, bool raw, bool keepSubtype) {
    if (column == 0)
        return;
    if (column < 0) {
        SetRowHeaderWord(column, value.GetInteger());
        return;
    }
    MakeCellUsable(column);
    // The value is dropped when the row could not be grown to the column.
    if (column > m_columnState.count)
        return;
    ColumnDefinition& definition = m_columnState.columns[column];
    int32_t type = definition.valueType;
    // Without raw, the value goes to what the reference or object leads to and this row's cell
    // stays as it is. ComputeColumnValue passes raw because its result belongs in the cell itself.
    if ((type == ColumnTypeReference || type == TypeObject) && !raw) {
        StoreThroughReference(column, type, value);
        return;
    }
    if (type == TypeInteger2) {
        SetRowHeaderWord(-1, value.GetInteger());
        definition.state |= ColumnChanged;
        return;
    }
    // False means a short text already lies in the packed entry with its marks set. Assigning it
    // to the cell as well would undo the reference PrepareStoredValue has just made.
    if (!PrepareStoredValue(column, value, keepSubtype))
        return;
    m_status.changed = 1;
    definition.state |= ColumnChanged | ColumnNeedsPacking;
    m_columnState.cells[column].Assign(value);
}

namespace {

// What SetColumnValue does to a figure once it has found the cell usable:
// an integer counts as a number for a column of numbers. False, the figure
// unchanged, when the column does not take it so.
[[gnu::always_inline]] inline bool StorePlainFigure(int32_t type, uint8_t subtype, CellFigure& figure) {
    // The rule is built from the column's type and subtype; the figure's own subtype goes along so
    // that the rule can compare the two.
    PlainFigureRule rule(type, subtype);
    return figure.integer ? rule.StoreInteger(figure.whole, figure.subtype, figure)
                          : rule.StoreNumber(figure.number, figure.subtype, figure);
}

// What TextConvertedFigure makes of an empty text that holds no cached
// form (the result of a function that set none): 0 as an integer, for a
// column of numbers without decimals or of integers. False for any other
// value or column, which the conversion itself then reads.
[[gnu::always_inline]] inline bool EmptyTextFigure(const ValueCell& value, int32_t type, uint8_t subtype,
                                                   CellFigure& out) {
    // A full cell can be of the empty kind and still have a valid text cached; such a text may
    // well say something, so it is left to the conversion.
    if (value.Kind() != KindEmpty || (value.IsFull() && value.Full()->TextValid()))
        return false;
    // A number column with places is refused here, since the result would need the column's
    // subtype and not a plain 0.
    if (type == TypeNumber) {
        if (subtype != SubtypeNotGiven && subtype != 0)
            return false;
        out.subtype = 0;
    } else if (type == TypeInteger) {
        out.subtype = subtype != SubtypeNotGiven ? subtype : 0;
    } else {
        return false;
    }
    // Both forms of the figure are set to 0, so it reads the same whichever one is looked at.
    out.integer = true;
    out.whole = 0;
    out.number = 0;
    return true;
}

// AssignFigure of the figure of these parts into a cell that is full or
// holds storage to free, apart from the store that calls it so that the
// store needs no frame. True.
[[gnu::noinline]] bool AssignFigureApart(ValueCell& cell, bool integer, int32_t whole, double number,
                                         uint8_t subtype) {
    CellFigure figure{integer, whole, number, subtype};
    cell.AssignFigure(figure);
    return true;
}

} // namespace

// The work is done on a copy of the figure. When the rule refuses it, Write has not run and
// SetColumnValue can still take the value.
bool ListObject::PreparePlainFigure(int32_t type, uint8_t subtype, ValueCell& value) {
    CellFigure figure;
    if (!figure.Read(value) || !StorePlainFigure(type, subtype, figure))
        return false;
    figure.Write(value);
    return true;
}

bool ListObject::SetPlainColumnFigure(int16_t column, ValueCell& value) {
    int32_t type = 0;
    uint8_t subtype = 0;
    // The cheap test of the kind comes first, so the column is looked up only for values that
    // already lie inline.
    ValueCell* cell = value.Kind() == KindInline ? PlainFigureColumn(column, type, subtype) : nullptr;
    if (cell == nullptr || !PreparePlainFigure(type, subtype, value))
        return false;
    // False has been ruled out by now: the marks are set only once the figure is certain to be
    // stored.
    MarkPlainColumnChanged(column);
    cell->Assign(value);
    return true;
}

bool ListObject::SetPlainColumnValue(int16_t column, ValueCell& value) {
    // Where SetColumnValue's MakeCellUsable has nothing to do and its
    // PrepareStoredValue takes the number or integer branch.
    ColumnDefinition* loaded = LoadedFigureColumn(column);
    // False from this method means that the column has not been written and the value must go
    // through SetColumnValue.
    if (loaded == nullptr)
        return false;
    // An empty text that holds no cached form (the result of a function
    // that set none) is stored here; a cell that is full or holds storage to
    // free takes it apart, and every other value goes on to
    // SetLoadedFigureColumn, so that this way needs no frame.
    ValueCell& cell = m_columnState.cells[column];
    CellFigure figure;
    if (value.Type() == TypeCharacter && EmptyTextFigure(value, loaded->valueType, loaded->subtype, figure)) {
        bool taken = StorePlainFigure(loaded->valueType, loaded->subtype, figure);
        // Written back even when the rule refuses the figure: the value is then the converted
        // integer, and the ordinary store need not convert the text again.
        figure.Write(value);
        if (!taken)
            return false;
        MarkFigureChanged(*loaded);
        // AssignFigure has more to do for these cells, as there are cached forms or storage to
        // deal with; the call is kept out of this method for that reason.
        if (cell.IsFull() || cell.Kind() >= KindBlock)
            return AssignFigureApart(cell, figure.integer, figure.whole, figure.number, figure.subtype);
        cell.AssignFigure(figure);
        return true;
    }
    return SetLoadedFigureColumn(column, *loaded, value);
}

// The caller has already found the column loaded and the definition to be that of the same column.
// On false the column is unchanged, though the value may have been converted.
bool ListObject::SetLoadedFigureColumn(int16_t column, ColumnDefinition& definition, ValueCell& value) {
    int32_t type = definition.valueType;
    // A text is converted as PrepareStoredValue converts it (with nothing
    // for MakeCellUsable to do, the row cannot change under it); the figure
    // it becomes is stored as any other, anything else is left to
    // SetColumnValue, which then finds it converted.
    // (An empty text that holds no cached form was stored by
    // SetPlainColumnValue.)
    if (value.Type() == TypeCharacter) {
        // A text the conversion makes an integer of is read as that figure
        // and written once, as the conversion and the rule leave it.
        CellFigure figure;
        if (value.TextConvertedFigure(type, definition.subtype, figure)) {
            bool taken = StorePlainFigure(type, definition.subtype, figure);
            figure.Write(value);
            if (!taken)
                return false;
            MarkFigureChanged(definition);
            m_columnState.cells[column].AssignFigure(figure);
            return true;
        }
        // A text the figure reader declines is converted in full here and then judged by the tests
        // below like any other value.
        value.ConvertTo(type, definition.subtype);
    }
    if (value.Kind() == KindInline) {
        if (!PreparePlainFigure(type, definition.subtype, value))
            return false;
    } else if (value.Kind() == KindEmpty && value.Type() == TypeEmpty) {
        // An empty value becomes the empty integer that ConvertTo makes of
        // it for the column (of the column's subtype, when given, for a
        // column of integers), which holds no figure to round or cut.
        uint8_t subtype = definition.subtype;
        // An integer column of subtype 2 gets an empty integer of subtype 2; a number column gets
        // one of subtype 0.
        value.SetEmptyOfType(TypeInteger, type == TypeInteger && subtype != SubtypeNotGiven ? subtype : 0);
    } else {
        return false;
    }
    MarkFigureChanged(definition);
    m_columnState.cells[column].Assign(value);
    return true;
}

// Adds to the column's text without copying it out and back. False means nothing was appended and
// the caller has to read, join and store the text itself. A length kept in knownLength belongs to
// one column of one definition and must not be used for another.
bool ListObject::AppendColumnText(int16_t column, const uint8_t* bytes, int32_t length,
                                  int32_t* knownLength) {
    if (column < 1 || m_columnState.calculated)
        return false;
    // MakeCellUsable, called only when it has something to do; a cell it
    // has made usable is loaded unless it refers to this row's packed
    // bytes, which the kinds taken below exclude.
    if ((m_record.Head().slot != nullptr && !m_status.current) || column > m_columnState.count ||
        m_columnState.columns[column].reload)
        MakeCellUsable(column);
    if (column > m_columnState.count)
        return false;
    ColumnDefinition& definition = m_columnState.columns[column];
    ValueCell& cell = m_columnState.cells[column];
    // The cell must own its text: bytes shared with another cell would change there too. Without a
    // definition the field's length is unknown, so that case is declined as well.
    if (definition.reload || definition.valueType != TypeCharacter || m_columnState.definition == nullptr ||
        cell.Type() != TypeCharacter || !cell.Owns() ||
        (cell.Kind() != KindBlock && cell.Kind() != KindHeapText))
        return false;
    // A negative length means not yet known. It is looked up once and handed back, so that a loop
    // of appends asks the definition only the first time; 0 means no limit.
    int32_t maximum = knownLength != nullptr ? *knownLength : -1;
    if (maximum < 0) {
        maximum = CharacterFieldLength(column);
        if (knownLength != nullptr)
            *knownLength = maximum;
    }
    // Short fields are packed into the row when stored: they take the
    // ordinary way.
    if (maximum > 0 && maximum <= 255)
        return false;
    // The bytes are added within the cell's own block if that works; null means it did not, and
    // the cell appends them in its general way.
    MemoryBlock* block = AppendToOwnTextBlock(cell, bytes, length);
    if (block == nullptr)
        cell.AppendText(bytes, length);
    // The cut of the longer text, as SetTextLength makes it.
    if (maximum > 0 && (block != nullptr ? block->Length() : cell.DataLength()) > maximum)
        cell.SetTextLength(maximum);
    m_status.changed = 1;
    definition.state |= ColumnChanged | ColumnNeedsPacking;
    return true;
}

// Hands out the cell for an append by the caller. It neither tests the field's length nor sets
// change marks, both of which AppendColumnText does for itself.
ValueCell* ListObject::InPlaceTextColumn(int16_t column) {
    // AppendColumnText's tests, where it calls nothing before the append.
    if (column < 1 || column > m_columnState.count || m_columnState.calculated ||
        (m_record.Head().slot != nullptr && !m_status.current) || m_columnState.definition == nullptr)
        return nullptr;
    const ColumnDefinition& definition = m_columnState.columns[column];
    ValueCell& cell = m_columnState.cells[column];
    if (definition.reload || definition.valueType != TypeCharacter || cell.Type() != TypeCharacter ||
        !cell.Owns() || (cell.Kind() != KindBlock && cell.Kind() != KindHeapText))
        return nullptr;
    return &cell;
}

// 0 stands for no limit, and is also the answer for a field that is not of character type.
int32_t ListObject::CharacterFieldLength(int16_t column) {
    if (m_columnState.definition == nullptr)
        return 0;
    FieldType field;
    RowServices().definitions.fieldType(m_columnState.definition, column, field);
    return field.valueType == TypeCharacter ? field.length : 0;
}

int32_t ListObject::GetColumnInteger(int16_t column) {
    // This way loads the record, grows the row, calculates and unpacks as needed.
    // GetColumnAsInteger does none of that and reads what is there.
    ValueCell* cell = ColumnCell(column, false);
    if (cell == nullptr)
        return column < 0 ? GetRowHeaderWord(column) : 0;
    return cell->GetInteger();
}

void ListObject::SetColumnInteger(int16_t column, int32_t value) {
    if (column < 0) {
        SetRowHeaderWord(column, value);
        return;
    }
    // The integer goes into the cell without the conversion, rounding and limits of
    // SetColumnValue. Column 0 gets no cell and is ignored.
    ValueCell* cell = ColumnCell(column, true);
    if (cell != nullptr)
        cell->SetInteger(value);
}

// ---------------------------------------------------------------------------
// Reading straight from the packed entry

bool ListObject::IsCellLoaded(int16_t column) const {
    // The column is not tested, so callers must have checked it against the count. False means the
    // cell says nothing yet and the packed entry has to be read.
    const ValueCell& cell = m_columnState.cells[column];
    return !m_columnState.columns[column].reload && !(cell.Kind() == KindRowColumn && cell.Pointer() == this);
}

int32_t ListObject::GetColumnAsInteger(int16_t column) {
    if (column < 0)
        return GetRowHeaderWord(column);
    if (column < 1 || column > m_columnState.count)
        return 0;
    const ColumnDefinition& definition = m_columnState.columns[column];
    if (definition.valueType == TypeInteger2)
        return GetRowHeaderWord(-1);
    ValueCell& cell = m_columnState.cells[column];
    // A loaded cell goes first: it may hold a change that has not been packed, and the entry would
    // still give the old value.
    if (IsCellLoaded(column))
        return cell.GetInteger();
    int16_t fieldType = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    LocateColumnData(column, fieldType, bytes, length);
    // Values in the entry have their high byte first. A byte is read without sign and a short with
    // it: the byte FE gives 254, the bytes FF FE give -2. An entry too short for its type, and any
    // other type, gives 0.
    switch (fieldType) {
    case FieldTypeInteger:
    case FieldTypeInteger2:
        return length >= 4 ? static_cast<int32_t>(ReadBigEndian32(bytes)) : 0;
    case FieldTypeByte:
        return length >= 1 ? bytes[0] : 0;
    case FieldTypeShort:
        return length >= 2 ? static_cast<int16_t>(ReadBigEndian16(bytes)) : 0;
    default:
        return 0;
    }
}

bool ListObject::GetColumnReference(int16_t column, int32_t& group, int16_t& field) {
    // Both results are cleared first, so they are 0 whenever the method returns false.
    group = 0;
    field = 0;
    if (column < 1 || column > m_columnState.count)
        return false;
    ValueCell& cell = m_columnState.cells[column];
    if (IsCellLoaded(column)) {
        if (cell.Type() != TypeReferenceToken || cell.Kind() != KindInline)
            return false;
        // The low byte is the group and the next one the field: a payload of 0x0503 gives group 3
        // and field 5.
        uint32_t payload = static_cast<uint32_t>(cell.InlineInteger());
        group = static_cast<uint8_t>(payload);
        field = static_cast<uint8_t>(payload >> 8);
        return true;
    }
    int16_t fieldType = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    LocateColumnData(column, fieldType, bytes, length);
    if (fieldType != FieldTypeReference)
        return false;
    if (length == 2) {
        group = bytes[0];
        field = bytes[1];
        return true;
    }
    // A longer entry holds a token: a byte of 2, then a short token (128 plus
    // the group, the field byte) or a long one (127, the group in 32 bits,
    // the field in 16), which must use every byte.
    if (length >= 3 && bytes[0] == 2) {
        // The bytes 2, 131, 7 give group 3 and field 7.
        if (bytes[1] >= 128 && length == 3) {
            group = bytes[1] - 128;
            field = bytes[2];
            return true;
        }
        // The length is 1 + 1 + 4 + 2 bytes. The bytes 2, 127, 0, 0, 1, 44, 0, 9 give group 300
        // and field 9.
        if (bytes[1] == 127 && length == 8) {
            group = static_cast<int32_t>(ReadBigEndian32(bytes + 2));
            field = static_cast<int16_t>(ReadBigEndian16(bytes + 6));
            return true;
        }
    }
    return false;
}

void ListObject::GetColumnTokenBytes(int16_t column, uint8_t& tokenKind, const uint8_t*& bytes,
                                     int32_t& length) {
    // A kind of 16 with null bytes is the answer when the column has no token. Otherwise the bytes
    // belong to the cell or to the row's entry and hold only until either is changed.
    tokenKind = 16;
    bytes = nullptr;
    length = 0;
    if (column < 1 || column > m_columnState.count)
        return;
    ValueCell& cell = m_columnState.cells[column];
    const uint8_t* data = nullptr;
    int32_t size = 0;
    // Set beforehand so that a loaded cell, which has no field type of its own to report, passes
    // the test below; LocateColumnData overwrites it for packed data.
    int16_t fieldType = FieldTypeReference;
    if (IsCellLoaded(column)) {
        if (cell.Kind() < KindInlineText)
            return;
        cell.GetBytes(data, size);
    } else {
        LocateColumnData(column, fieldType, data, size);
    }
    if (fieldType != FieldTypeReference || size <= 1)
        return;
    // The first byte is split off as the kind: an entry of 2, 131, 7 gives kind 2 and the two
    // bytes 131, 7. An entry of a single byte has nothing after its kind and has been turned away
    // above.
    tokenKind = data[0];
    bytes = data + 1;
    length = size - 1;
}

void ListObject::GetColumnDataBytes(int16_t column, const uint8_t*& bytes, int32_t& length) {
    // The bytes are lent, not copied: they lie in the cell or in the packed entry, and the caller
    // must use them before the row changes.
    bytes = nullptr;
    length = 0;
    if (column < 1 || column > m_columnState.count)
        return;
    ValueCell& cell = m_columnState.cells[column];
    if (IsCellLoaded(column)) {
        cell.GetBytes(bytes, length);
        return;
    }
    int16_t fieldType = 0;
    LocateColumnData(column, fieldType, bytes, length);
}

// ---------------------------------------------------------------------------
// Types and lengths

void ListObject::ColumnInfo(int16_t column, FieldType& out, bool raw) {
    // Without raw, a reference or object column is described by what it leads to, as
    // GetColumnValue would read it. A column that does not exist, or a row without a definition,
    // is described as binary.
    out = FieldType{};
    if (column < 1 || column > m_columnState.count || m_columnState.definition == nullptr) {
        out.valueType = TypeBinary;
        return;
    }
    const ColumnDefinition& definition = m_columnState.columns[column];
    if ((definition.valueType == ColumnTypeReference || definition.valueType == TypeObject) && !raw) {
        const VariableReferenceOperations& references = RowServices().references;
        OwnReference reference;
        bool fromObject = false;
        if (reference.Get() != nullptr && GetColumnAsReference(column, *reference.Get(), fromObject) &&
            reference.NamesSomething() && references.getFieldType(CurrentRowSession(), reference.Get(), out))
            return;
        // Cleared again because the failed lookup may have filled in part of it; the column is
        // then given out as character.
        out = FieldType{};
        out.valueType = TypeCharacter;
        return;
    }
    out.valueType = definition.valueType;
    out.subtype = definition.subtype;
    const DefinitionOperations& definitions = RowServices().definitions;
    // Only these two types need the length from the definition; all others are answered from the
    // column's own type and subtype.
    bool hasLength = definition.valueType == TypeCharacter || definition.valueType == TypeBinary;
    if (hasLength)
        definitions.fieldType(m_columnState.definition, column, out);
}

int32_t ListObject::ColumnMaximumLength(int16_t column) {
    const DefinitionOperations& definitions = RowServices().definitions;
    // Unlike CharacterFieldLength, this gives the definition's length whatever the field's type
    // is.
    if (m_columnState.definition == nullptr)
        return 0;
    FieldType type;
    definitions.fieldType(m_columnState.definition, column, type);
    return type.length;
}

int32_t ListObject::ColumnDataLength(int16_t column) {
    if (column < 1 || column > m_columnState.count)
        return 0;
    // The cell is measured as it stands: this method does not load, rebuild or calculate the
    // column first.
    return m_columnState.cells[column].DataLength();
}

int32_t ListObject::ColumnStateBit4(int16_t column) const {
    if (column < 1 || column > m_columnState.count)
        return 0;
    return (m_columnState.columns[column].state & ColumnHeldOutside) != 0 ? 1 : 0;
}

bool ListObject::IsRecordNumberColumn(int16_t column) const {
    return column >= 1 && column <= m_columnState.count &&
           m_columnState.columns[column].valueType == TypeInteger2;
}

// ---------------------------------------------------------------------------
// References

bool ListObject::GetColumnAsReference(int16_t column, VariableReference& out, bool& fromObject) {
    // Callers start with an unset reference and test it afterwards, since true does not promise
    // that it names anything. The row is neither loaded nor grown here, only a cell waiting to be
    // rebuilt is.
    fromObject = false;
    if (column < 1 || column > m_columnState.count)
        return false;
    if (m_columnState.columns[column].reload)
        RebuildCell(column);
    const VariableReferenceOperations& references = RowServices().references;
    ColumnDefinition& definition = m_columnState.columns[column];
    ValueCell& cell = m_columnState.cells[column];
    if (cell.Kind() == KindReference) {
        // A reference cell that has no reference yet still gives true and leaves out as the caller
        // passed it.
        if (cell.Pointer() != nullptr)
            references.assign(&out, static_cast<const VariableReference*>(cell.Pointer()));
        return true;
    }
    if (definition.valueType != TypeObject)
        return false;
    // As in UsableColumnCell, the marks come before the calculation so that it cannot start itself
    // again. The step is repeated here because this method reads the cell directly.
    if (m_columnState.calculated && !(definition.state & (ColumnNeedsPacking | ColumnChanged))) {
        definition.state |= ColumnNeedsPacking | ColumnChanged;
        ComputeColumnValue(column);
    }
    // GetObject is called for what it does to the cell as well as for its result: the kind is
    // tested once more on the next line, and the object counts only if the cell has become an
    // object cell. Otherwise a null object is attached.
    void* object = cell.Kind() == KindObject ? cell.Pointer() : cell.GetObject(false);
    references.attachOwnerObject(&out, cell.Kind() == KindObject ? object : nullptr);
    fromObject = true;
    return true;
}

bool ListObject::SetColumnVariableReference(int16_t column, const VariableReference& reference) {
    if (column < 1 || column > m_columnState.count ||
        m_columnState.columns[column].valueType != ColumnTypeReference)
        return false;
    const VariableReferenceOperations& references = RowServices().references;
    ValueCell& cell = m_columnState.cells[column];
    // The cell is about to get a value of its own; a rebuild still pending would write over it.
    m_columnState.columns[column].reload = 0;
    // A reference the cell already has is used again. A new one is made only when there is none,
    // and the cell then owns it.
    if (cell.Kind() != KindReference || cell.Pointer() == nullptr) {
        VariableReference* own = references.make();
        if (own == nullptr)
            return false;
        cell.SetReference(own, true);
    }
    // The caller's reference is copied into the cell's own and stays with the caller.
    references.assign(static_cast<VariableReference*>(cell.Pointer()), &reference);
    return true;
}

// ---------------------------------------------------------------------------
// Change marks

bool ListObject::IsColumnChanged(int16_t column) const {
    if (column == 0)
        return m_status.changed != 0;
    if (column < 1 || column > m_columnState.count)
        return false;
    return (m_columnState.columns[column].state & ColumnChanged) != 0;
}

void ListObject::MarkColumnChanged(int16_t column) {
    // The row is marked for any column number, so 0 marks the row alone, and so does one outside
    // the count.
    m_status.changed = 1;
    if (column >= 1 && column <= m_columnState.count)
        m_columnState.columns[column].state |= ColumnChanged | ColumnNeedsPacking;
}

// Clearing a column leaves the row's mark set and ColumnNeedsPacking with it, so a value still to
// be packed is not lost.
void ListObject::ClearColumnChanged(int16_t column) {
    if (column == 0)
        m_status.changed = 0;
    else if (column >= 1 && column <= m_columnState.count)
        m_columnState.columns[column].state &= static_cast<uint8_t>(~ColumnChanged);
}

bool ListObject::IsColumnHeldOutside(int16_t column) const {
    return column >= 1 && column <= m_columnState.count &&
           (m_columnState.columns[column].state & ColumnHeldOutside) != 0;
}

// Gives the list, definition or row a cell holds, or null. The column is not tested here; the two
// loops that call this stay within the count.
void* ListObject::HeldContainer(int16_t column) const {
    if (m_columnState.columns[column].reload)
        return nullptr;
    const ValueCell& cell = m_columnState.cells[column];
    int32_t kind = cell.Kind();
    if (kind != KindList && kind != KindDefinition && kind != KindRow)
        return nullptr;
    // A cell may point back at its own row. Following it would make ClearChangeMarks call itself
    // without end.
    return cell.Pointer() == this ? nullptr : cell.Pointer();
}

bool ListObject::HeldChanged(int32_t kind, void* held) {
    const RowServiceTable& services = RowServices();
    if (kind == KindList)
        return services.lists.isChanged(static_cast<ListObject*>(held));
    // Nested rows are not handled here; the callers take KindRow themselves and any other kind
    // counts as unchanged.
    return kind == KindDefinition && services.definitions.isChanged(static_cast<RecordDefinition*>(held));
}

void ListObject::ClearHeldChanged(int32_t kind, void* held) {
    const RowServiceTable& services = RowServices();
    if (kind == KindList)
        services.lists.clearChanged(static_cast<ListObject*>(held));
    if (kind == KindDefinition)
        services.definitions.clearChanged(static_cast<RecordDefinition*>(held));
}

// Clears the row's own mark and goes down through everything the columns hold. The marks of the
// single columns stay as they are.
void ListObject::ClearChangeMarks() {
    m_status.changed = 0;
    for (int16_t c = 1; c <= m_columnState.count; ++c) {
        void* held = HeldContainer(c);
        if (held == nullptr)
            continue;
        if (m_columnState.cells[c].Kind() == KindRow)
            static_cast<ListObject*>(held)->ClearChangeMarks();
        else
            ClearHeldChanged(m_columnState.cells[c].Kind(), held);
    }
}

bool ListObject::AnyColumnChanged() {
    if (m_status.changed)
        return true;
    for (int16_t c = 1; c <= m_columnState.count; ++c) {
        void* held = HeldContainer(c);
        if (held == nullptr)
            continue;
        if (m_columnState.cells[c].Kind() == KindRow) {
            auto* nested = static_cast<ListObject*>(held);
            // The nested row is packed before its mark is read. Only that one mark is looked at,
            // so a change further down shows here only if packing has raised it.
            nested->PackRow(false, false);
            if (nested->m_status.changed)
                return true;
        } else if (HeldChanged(m_columnState.cells[c].Kind(), held)) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Calculated columns

void ListObject::ComputeColumnValue(int16_t column) {
    RowServiceTable& services = RowServices();
    if (m_columnState.definition == nullptr)
        return;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    services.definitions.calculation(m_columnState.definition, column, &bytes, &length);
    if (bytes == nullptr || length <= 0)
        return;
    FullValueCell result;
    if (!services.evaluator.evaluateToCell(CurrentRowSession(), bytes, length, result))
        return;
    // Stored raw, so that an object column receives the result itself; the subtype is not kept, so
    // the result is rounded or cut to the column's own.
    SetColumnValue(column, result, true, false);
}

void ListObject::SetColumnCalculation(int16_t column, const uint8_t* bytes, int32_t length, uint8_t kind) {
    if (column < 1 || column > m_columnState.count)
        return;
    const DefinitionOperations& definitions = RowServices().definitions;
    if (m_columnState.definition != nullptr)
        definitions.setCalculation(m_columnState.definition, column, bytes, length, kind);
    // With both marks gone, the next read of a calculated column works its value out by the new
    // calculation.
    m_columnState.columns[column].state &= static_cast<uint8_t>(~(ColumnChanged | ColumnNeedsPacking));
}

void ListObject::SetColumnSubtypeFromGroup(int32_t groupCode, int16_t column) {
    if (column < 1 || column > m_columnState.count)
        return;
    // The codes run on from 101, so 101 gives 0 and 103 gives 2; 124 is an exception and gives 24
    // where the subtraction would give 23.
    int32_t code = groupCode == 124 ? 24 : groupCode - 101;
    ColumnDefinition& definition = m_columnState.columns[column];
    if (code == definition.subtype || m_columnState.definition == nullptr)
        return;
    definition.subtype = static_cast<uint8_t>(code);
    const DefinitionOperations& definitions = RowServices().definitions;
    FieldType type;
    // The field's type is read first and written back with the subtype alone replaced, so that its
    // value type and length survive. Column and definition have to agree on the subtype.
    definitions.fieldType(m_columnState.definition, column, type);
    type.subtype = static_cast<uint8_t>(code);
    definitions.setFieldType(m_columnState.definition, column, type);
}

// ---------------------------------------------------------------------------
// The row's operations in the value cells' tables

namespace {

bool RowColumnBytes(void* row, int16_t column, bool alternate, const uint8_t** bytes, int32_t* length) {
    auto* list = static_cast<ListObject*>(row);
    *bytes = nullptr;
    *length = 0;
    // The alternate form belongs to legacy records, whose bytes the data file service finds; the
    // column is then not tested against the row's count here.
    if (alternate) {
        const DataFileOperations& files = RowServices().dataFiles;
        return files.legacyColumnBytes(list, column, bytes, length);
    }
    if (column < 1 || column > list->RowColumnCount())
        return false;
    int16_t fieldType = 0;
    // The bytes point into the row's packed entry and are not the caller's to free.
    list->LocateColumnData(column, fieldType, *bytes, *length);
    return true;
}

void DestroyRowObject(void* row) {
    delete static_cast<ListObject*>(row);
}

void* CopyRowObject(const void* row, int16_t* error) {
    // The const is cast away because CopyRow is given a row it may change.
    return ListObject::CopyRow(*static_cast<ListObject*>(const_cast<void*>(row)), *error);
}

bool RowIsEmpty(const void* row) {
    auto* list = static_cast<const ListObject*>(row);
    // Judged by the packed bytes as they stand: up to 2 bytes count as no content. The row is
    // const and is not packed first, unlike in the two functions below.
    return list->RowDataLength() <= 2;
}

int32_t RowStoredSize(void* row) {
    auto* list = static_cast<ListObject*>(row);
    // Values changed in the cells reach the entry only by packing, so the length is taken
    // afterwards.
    list->PackRow(false, false);
    return list->RowDataLength();
}

bool RowPackedBytes(void* row, const uint8_t** bytes, int32_t* length) {
    auto* list = static_cast<ListObject*>(row);
    // Packing may change both the bytes and their length, so the two are read after it. The bytes
    // stay the row's own.
    list->PackRow(false, false);
    *bytes = list->RowData();
    *length = list->RowDataLength();
    return *bytes != nullptr;
}

// Makes a row from a block, which the row takes over, or else from bytes; a block goes first when
// both are given. The result can be null with the error still 0, so callers have to test the
// pointer as well.
void* MakeRowObject(MemoryBlock* block, const uint8_t* bytes, int32_t length, const void* definition,
                    bool shareDefinition, int16_t* error) {
    *error = 0;
    auto* row = new ListObject();
    if (row == nullptr)
        return nullptr;
    auto* recordDefinition = static_cast<RecordDefinition*>(const_cast<void*>(definition));
    row->InitRowWithDefinition(recordDefinition, false, !shareDefinition, *error);
    if (*error != 0) {
        // The block was handed over with the call, and no row has taken it yet at this point, so
        // it is freed here.
        delete block;
        delete row;
        return nullptr;
    }
    bool ok = true;
    if (block != nullptr)
        ok = row->AttachRowData(block, true, false);
    else if (bytes != nullptr && length >= 2)
        ok = row->SetRowData({nullptr, 0}, 0, false) && row->AppendRowData(bytes, length, false);
    if (!ok) {
        delete row;
        return nullptr;
    }
    row->SetRowPresent(true);
    return row;
}

void* MakeEmptyRow(int16_t* error) {
    auto* row = new ListObject();
    if (row == nullptr)
        return nullptr;
    // What InitRow reports reaches the caller through error, and the row is returned beside it.
    row->InitRow(*error);
    return row;
}

} // namespace

void InstallRowOperations() {
    ValueContainerOperations& containers = ValueContainers();
    // Value cells reach rows only through these tables of functions, so this has to run before a
    // cell that holds a row, or refers to a row's column, is used.
    containers.rowColumns.columnBytes = RowColumnBytes;
    ContainerOperations& rows = containers.rows;
    rows.destroy = DestroyRowObject;
    rows.copy = CopyRowObject;
    rows.isEmpty = RowIsEmpty;
    rows.storedSize = RowStoredSize;
    rows.packedBytes = RowPackedBytes;
    rows.makeRow = MakeRowObject;
    rows.makeEmpty = MakeEmptyRow;
    // Lists and record definitions bring their own entries, so this one call sets up all three
    // kinds of container.
    InstallListOperations();
    InstallDefinitionOperations();
}
