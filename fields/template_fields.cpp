/*
 * Stores a template field's kind, identifier and rectangle before handing it to its container, if
 * there is one.
 */
#include "fields/template_fields.h"

#include "fields/combo_parts.h"
#include "windows/container_object.h"

TemplateField::TemplateField(int16_t kindCode, int16_t identifier, ContainerObject* container, Rect rect) {
    m_kindCode = kindCode;
    m_fieldId = identifier;
    m_rect = rect;
    if (container != nullptr)
        container->LinkChild(this, nullptr);
}
