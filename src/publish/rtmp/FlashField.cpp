#include "publish/rtmp/FlashField.h"

#include "publish/rtmp/RtmpBuffer.h"

FlashField::~FlashField() = default;

int FlashField::readBody(RtmpBuffer&) { return 0; }

int FlashField::readBodyAt(RtmpBuffer& buffer, int) { return readBody(buffer); }

int FlashField::writeBody(RtmpBuffer&) { return 0; }

int FlashField::writeMarker(RtmpBuffer& buffer)
{
    return buffer.writeByte(static_cast<uint8_t>(m_marker & 0xFF)) ? 0 : 1;
}

int FlashField::write(RtmpBuffer& buffer)
{
    if (int r = writeMarker(buffer))
        return r;
    return writeBody(buffer);
}

std::unique_ptr<FlashField> FlashField::parse(RtmpBuffer& buffer) { return parseAt(buffer, 0); }

std::unique_ptr<FlashField> FlashField::parseAt(RtmpBuffer& buffer, int depth)
{
    if (depth > kMaxDepth)
        return nullptr;
    const uint8_t marker = buffer.readByte();
    if (buffer.failed())
        return nullptr;
    std::unique_ptr<FlashField> value;
    switch (marker) {
    case Number: value = std::make_unique<FlashFieldNumber>(); break;
    case Boolean: value = std::make_unique<FlashFieldBoolean>(); break;
    case String: value = std::make_unique<FlashFieldString>(); break;
    case Object: value = std::make_unique<FlashFieldArrayNamedField>(); break;
    case Null: value = std::make_unique<FlashFieldNull>(); break;
    case Undefined: value = std::make_unique<FlashFieldNull>(Undefined); break;
    case Reference: value = std::make_unique<FlashFieldReference>(); break;
    case Date: value = std::make_unique<FlashFieldDate>(); break;
    case LongString: value = std::make_unique<FlashFieldLongString>(LongString); break;
    case XmlDocument: value = std::make_unique<FlashFieldLongString>(XmlDocument); break;
    case TypedObject: value = std::make_unique<FlashFieldTypedObject>(); break;
    case EcmaArray: value = std::make_unique<FlashFieldECMAarray>(); break;
    case StrictArray: value = std::make_unique<FlashStrictArrayField>(); break;
    default: return nullptr;
    }
    if (value->readBodyAt(buffer, depth + 1) != 0)
        return nullptr;
    return value;
}

int FlashFieldNumber::readBody(RtmpBuffer& buffer)
{
    value = buffer.readDouble();
    return buffer.failed() ? 1 : 0;
}

int FlashFieldNumber::writeBody(RtmpBuffer& buffer) { return buffer.writeDouble(value) ? 0 : 1; }

int FlashFieldBoolean::readBody(RtmpBuffer& buffer)
{
    if (buffer.remaining() < 1)
        return 1;
    value = buffer.readByte() ? 1 : 0;
    return buffer.failed() ? 1 : 0;
}

int FlashFieldBoolean::writeBody(RtmpBuffer& buffer) { return buffer.writeByte(value ? 1 : 0) ? 0 : 1; }

int FlashFieldString::readBody(RtmpBuffer& buffer)
{
    if (buffer.remaining() < 2)
        return 1;
    const int n = static_cast<int>(buffer.readU16());
    if (buffer.failed())
        return 1;
    if (n == 0) {
        m_text.clear();
        return 0;
    }
    if (buffer.remaining() < n)
        return 1;
    m_text.resize(static_cast<size_t>(n));
    return buffer.readBytes(reinterpret_cast<uint8_t*>(m_text.data()), n) ? 0 : 1;
}

int FlashFieldString::writeBody(RtmpBuffer& buffer)
{
    const long n = static_cast<long>(m_text.size());
    if (buffer.position() + n + 2 > buffer.capacity())
        return -1;
    if (n > 65535)
        return -2;
    if (!buffer.writeU16(static_cast<uint32_t>(n)))
        return -1;
    return buffer.writeBytes(reinterpret_cast<const uint8_t*>(m_text.data()), static_cast<int>(n)) ? 0 : -1;
}

int FlashFieldReference::readBody(RtmpBuffer& buffer)
{
    if (buffer.remaining() < 2)
        return 1;
    index = static_cast<uint16_t>(buffer.readU16());
    return buffer.failed() ? 1 : 0;
}

int FlashFieldReference::writeBody(RtmpBuffer& buffer) { return buffer.writeU16(index) ? 0 : 1; }

int FlashFieldDate::readBody(RtmpBuffer& buffer)
{
    if (buffer.remaining() < 10)
        return 1;
    value = buffer.readDouble();
    timeZone = static_cast<int16_t>(buffer.readU16());
    return buffer.failed() ? 1 : 0;
}

int FlashFieldDate::writeBody(RtmpBuffer& buffer)
{
    return buffer.writeDouble(value) && buffer.writeU16(static_cast<uint16_t>(timeZone)) ? 0 : 1;
}

int FlashFieldLongString::readBody(RtmpBuffer& buffer)
{
    if (buffer.remaining() < 4)
        return 1;
    const uint32_t n = buffer.readU32();
    if (buffer.failed() || n > static_cast<uint32_t>(buffer.remaining()))
        return 1;
    m_text.resize(n);
    return n == 0 || buffer.readBytes(reinterpret_cast<uint8_t*>(m_text.data()), static_cast<int>(n)) ? 0 : 1;
}

int FlashFieldLongString::writeBody(RtmpBuffer& buffer)
{
    const int n = static_cast<int>(m_text.size());
    if (!buffer.writeU32(static_cast<uint32_t>(n)))
        return 1;
    return n == 0 || buffer.writeBytes(reinterpret_cast<const uint8_t*>(m_text.data()), n) ? 0 : 1;
}

int FlashFieldNamedField::readBody(RtmpBuffer& buffer) { return readBodyAt(buffer, 0); }

int FlashFieldNamedField::readBodyAt(RtmpBuffer& buffer, int depth)
{
    if (m_name.readBody(buffer))
        return 1;
    m_value = parseAt(buffer, depth);
    return m_value ? 0 : 1;
}

int FlashFieldNamedField::writeBody(RtmpBuffer& buffer)
{
    if (int r = m_name.writeBody(buffer))
        return r;
    if (!m_value)
        return -3;
    return m_value->write(buffer);
}

int FlashFieldArrayField::readBody(RtmpBuffer& buffer) { return readBodyAt(buffer, 0); }

int FlashFieldArrayField::readBodyAt(RtmpBuffer& buffer, int depth)
{
    while (buffer.position() < buffer.length()) {
        std::unique_ptr<FlashField> v = parseAt(buffer, depth);
        if (!v)
            return 1;
        m_values.push_back(std::move(v));
    }
    return 0;
}

int FlashFieldArrayField::writeBody(RtmpBuffer& buffer)
{
    for (const auto& v : m_values)
        if (int r = v->write(buffer))
            return r;
    return 0;
}

int FlashFieldArrayField::writeMarker(RtmpBuffer& buffer)
{
    return marker() == ValueList ? 0 : FlashField::writeMarker(buffer);
}

FlashField* FlashFieldArrayField::at(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return m_values[static_cast<size_t>(index)].get();
}

int FlashStrictArrayField::readBodyAt(RtmpBuffer& buffer, int depth)
{
    if (buffer.remaining() < 4)
        return 1;
    count32 = static_cast<int32_t>(buffer.readU32());
    for (int32_t i = 0; i < count32; ++i) {
        if (buffer.position() >= buffer.length())
            return 1;
        std::unique_ptr<FlashField> v = parseAt(buffer, depth);
        if (!v)
            return 1;
        m_values.push_back(std::move(v));
    }
    return 0;
}

int FlashFieldArrayNamedField::readBody(RtmpBuffer& buffer) { return readBodyAt(buffer, 0); }

int FlashFieldArrayNamedField::readBodyAt(RtmpBuffer& buffer, int depth) { return readProperties(buffer, depth); }

int FlashFieldArrayNamedField::readProperties(RtmpBuffer& buffer, int depth)
{
    while (buffer.position() < buffer.length()) {
        if (buffer.remaining() >= 3) {
            const int p = buffer.position();
            if (buffer.peekByte(p) == 0 && buffer.peekByte(p + 1) == 0 && buffer.peekByte(p + 2) == 9) {
                buffer.setPosition(p + 3);
                return 0;
            }
        }
        auto property = std::make_unique<FlashFieldNamedField>();
        if (int r = property->readBodyAt(buffer, depth))
            return r;
        m_properties.push_back(std::move(property));
    }
    return 0;
}

int FlashFieldArrayNamedField::writeBody(RtmpBuffer& buffer)
{
    for (const auto& p : m_properties)
        if (int r = p->write(buffer))
            return r;
    if (!buffer.writeU16(0))
        return -1;
    return buffer.writeByte(9) ? 0 : -1;
}

FlashFieldNamedField* FlashFieldArrayNamedField::at(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return m_properties[static_cast<size_t>(index)].get();
}

FlashField* FlashFieldArrayNamedField::find(const std::string& name) const
{
    for (const auto& p : m_properties)
        if (p->name() == name)
            return p->value();
    return nullptr;
}

void FlashFieldArrayNamedField::addString(const std::string& name, const std::string& text)
{
    auto p = std::make_unique<FlashFieldNamedField>();
    p->setName(name);
    p->setValue(std::make_unique<FlashFieldString>(text));
    m_properties.push_back(std::move(p));
}

void FlashFieldArrayNamedField::addBoolean(const std::string& name, int value)
{
    auto p = std::make_unique<FlashFieldNamedField>();
    p->setName(name);
    p->setValue(std::make_unique<FlashFieldBoolean>(static_cast<uint8_t>(value & 0xFF)));
    m_properties.push_back(std::move(p));
}

void FlashFieldArrayNamedField::addNumber(const std::string& name, double value)
{
    auto p = std::make_unique<FlashFieldNamedField>();
    p->setName(name);
    p->setValue(std::make_unique<FlashFieldNumber>(value));
    m_properties.push_back(std::move(p));
}

int FlashFieldECMAarray::readBodyAt(RtmpBuffer& buffer, int depth)
{
    if (buffer.remaining() < 5)
        return 0;
    count32 = static_cast<int32_t>(buffer.readU32());
    return readProperties(buffer, depth);
}

int FlashFieldTypedObject::readBodyAt(RtmpBuffer& buffer, int depth)
{
    if (m_className.readBody(buffer))
        return 1;
    return readProperties(buffer, depth);
}

int FlashFieldTypedObject::writeBody(RtmpBuffer& buffer)
{
    if (int r = m_className.writeBody(buffer))
        return r;
    return FlashFieldArrayNamedField::writeBody(buffer);
}

const std::string* flashText(const FlashField* field)
{
    if (field && field->marker() == FlashField::String)
        return &static_cast<const FlashFieldString*>(field)->text();
    if (field && field->marker() == FlashField::LongString)
        return &static_cast<const FlashFieldLongString*>(field)->text();
    return nullptr;
}

bool flashNumber(const FlashField* field, double& out)
{
    if (!field || field->marker() != FlashField::Number)
        return false;
    out = static_cast<const FlashFieldNumber*>(field)->value;
    return true;
}
