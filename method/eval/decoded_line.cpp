#include "method/eval/decoded_line.h"

#include "core/rows/list_object.h"
#include "core/rows/plain_figure.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"

DecodedLine* MakeDecodedLine() {
    return new DecodedLine();
}

void DeleteDecodedLine(DecodedLine* line) {
    delete line;
}

void GetVariableValueThrough(VariableReference& reference, DirectValueSlot* way, ValueCell& out) {
    DataSession* session = CurrentDataSession();
    if (way == nullptr || session == nullptr) {
        GetVariableValue(reference, TypeAsStored, SubtypeNotGiven, out, false);
        return;
    }
    session->GetValue(reference, *way, out);
}

void SetVariableValueThrough(VariableReference& reference, DirectValueSlot* way, ValueCell& value) {
    DataSession* session = CurrentDataSession();
    if (way == nullptr || session == nullptr) {
        SetVariableValue(reference, value, false);
        return;
    }
    session->SetValue(reference, *way, value);
}

void MakeNumberForColumn(int32_t columnType, uint8_t declared, double value, uint8_t subtype,
                         ValueCell& cell) {
    CellFigure figure;
    MakeNumberForColumn(columnType, declared, value, subtype, figure);
    figure.Write(cell);
}

namespace {

// The value SetNumberThrough stores: MakeNumberForColumn for a column of
// the buffer (given), otherwise the number.
void MakeStoredNumber(ListObject* buffer, int16_t field, double value, uint8_t subtype, ValueCell& cell) {
    if (buffer != nullptr && field >= 1 && field <= buffer->RowColumnCount()) {
        const ColumnDefinition& definition = buffer->ColumnDefinitionOf(field);
        MakeNumberForColumn(definition.valueType, definition.subtype, value, subtype, cell);
        return;
    }
    cell.SetNumber(value, subtype);
}

} // namespace

void SetNumberThrough(VariableReference& reference, DirectValueSlot* way, double value, uint8_t subtype) {
    FullValueCell cell;
    DataSession* session = CurrentDataSession();
    ListObject* buffer =
        way != nullptr && session != nullptr ? session->DirectBuffer(reference, *way) : nullptr;
    MakeStoredNumber(buffer, reference.m_field, value, subtype, cell);
    if (buffer != nullptr && cell.Type() == TypeInteger) {
        session->SetValue(reference, *way, cell);
        return;
    }
    SetVariableValueThrough(reference, way, cell);
}

namespace {

// The rest of StepNumberInKnownCell's store of a number its column rounds,
// apart from it so that its common way needs no frame: the figure (as
// MakeNumberForColumn made it) stored as the column's rule has it.
[[gnu::noinline]] bool StoreRoundedStepApart(VariableReference& reference, ListObject& buffer,
                                             ValueCell& cell, const PlainFigureRule& rule, double number,
                                             uint8_t subtype, double sum, double& value) {
    CellFigure next;
    if (!rule.StoreNumber(number, subtype, next))
        return false;
    buffer.MarkPlainColumnChanged(reference.m_field);
    cell.AssignFigure(next);
    if (VariableChangeNotification())
        NotifyVariableChanged(reference);
    value = sum;
    return true;
}

// The store of a stepped figure into a full cell, with the change notice,
// apart for the same reason. True.
[[gnu::noinline]] bool AssignSteppedFigureApart(const VariableReference& reference, ValueCell& cell,
                                                bool integer, int32_t whole, double number, uint8_t subtype,
                                                double sum, double& value) {
    CellFigure figure{integer, whole, number, subtype};
    cell.AssignFigure(figure);
    if (VariableChangeNotification())
        NotifyVariableChanged(reference);
    value = sum;
    return true;
}

// The change notice of a stepped figure, apart for the same reason. True.
[[gnu::noinline]] bool NotifySteppedFigure(const VariableReference& reference, double sum, double& value) {
    NotifyVariableChanged(reference);
    value = sum;
    return true;
}

} // namespace

bool StepNumberInKnownCell(DataSession& session, VariableReference& reference, ListObject& buffer,
                           ValueCell& cell, int32_t type, uint8_t subtype, const PlainFigureRule& rule,
                           double step, double& value) {
    CellFigure held;
    if (!held.Read(cell))
        return false;
    session.MakeCurrentForRows();
    double sum = (held.integer ? static_cast<double>(held.whole) : held.number) + step;
    // The sum stored as SetPlainColumnFigure stores it, every way that calls
    // out (the rounding, a full cell, the change notice) taken apart by a
    // tail call.
    CellFigure next;
    MakeNumberForColumn(type, subtype, sum, held.subtype, next);
    if (next.integer) {
        if (!rule.StoreInteger(next.whole, next.subtype, next))
            return false;
    } else if (!rule.StoreNumberAsIs(next.number, next.subtype, next)) {
        return StoreRoundedStepApart(reference, buffer, cell, rule, next.number, next.subtype, sum, value);
    }
    buffer.MarkPlainColumnChanged(reference.m_field);
    if (cell.IsFull() || cell.Kind() >= KindBlock)
        return AssignSteppedFigureApart(reference, cell, next.integer, next.whole, next.number, next.subtype,
                                        sum, value);
    cell.AssignFigure(next);
    if (VariableChangeNotification())
        return NotifySteppedFigure(reference, sum, value);
    value = sum;
    return true;
}

bool StepNumberInCell(VariableReference& reference, DirectValueSlot& way, ListObject& buffer, ValueCell& cell,
                      double step, double& value) {
    DataSession* session = CurrentDataSession();
    CellFigure held;
    if (session == nullptr || !held.Read(cell))
        return false;
    // The read through the way, and its number.
    session->MakeCurrentForRows();
    value = (held.integer ? static_cast<double>(held.whole) : held.number) + step;
    // The store through the way (the session made current for the read
    // still is): into a column of numbers or integers as its rule has it,
    // which is what SetPlainColumnFigure does.
    int32_t type = 0;
    uint8_t subtype = 0;
    if (buffer.PlainFigureColumn(reference.m_field, type, subtype) == &cell &&
        StepNumberInKnownCell(*session, reference, buffer, cell, type, subtype,
                              PlainFigureRule(type, subtype), step, value))
        return true;
    ValueCell next;
    MakeStoredNumber(&buffer, reference.m_field, value, held.subtype, next);
    if (!StoreFigureInPlace(buffer, reference, next))
        session->SetValue(reference, way, next);
    return true;
}

bool StoreFigureInPlace(ListObject& buffer, const VariableReference& reference, ValueCell& figure) {
    if (!buffer.SetPlainColumnFigure(reference.m_field, figure))
        return false;
    if (VariableChangeNotification())
        NotifyVariableChanged(reference);
    return true;
}
