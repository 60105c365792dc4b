#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RtmpBuffer;

// AMF0 values. Each class knows its type marker and reads and writes its body through an
// RtmpBuffer; FlashField::parse turns a marker byte into the right value.
class FlashField {
public:
    enum Marker : int32_t {
        Number = 0,
        Boolean = 1,
        String = 2,
        Object = 3,
        Null = 5,
        Undefined = 6,
        Reference = 7,
        EcmaArray = 8,
        StrictArray = 10,
        Date = 11,
        LongString = 12,
        XmlDocument = 15,
        TypedObject = 16,
        Property = 252, // internal: never announced on the wire
        ValueList = 253, // internal
        NoValue = 255,
    };

    // Nesting deeper than this fails the parse instead of exhausting the stack.
    static constexpr int kMaxDepth = 64;

    explicit FlashField(int32_t marker = NoValue) : m_marker(marker) {}
    virtual ~FlashField();
    FlashField(const FlashField&) = delete;
    FlashField& operator=(const FlashField&) = delete;

    // Each returns 0 on success, non-zero on failure.
    virtual int readBody(RtmpBuffer& buffer);
    virtual int writeBody(RtmpBuffer& buffer);
    virtual int write(RtmpBuffer& buffer);
    virtual int writeMarker(RtmpBuffer& buffer);

    int32_t marker() const { return m_marker; }

    // Reads one marker and its body; nullptr for an unknown marker (the object end outside an
    // object, an AMF3 value) or a body that cannot be read.
    static std::unique_ptr<FlashField> parse(RtmpBuffer& buffer);

protected:
    static std::unique_ptr<FlashField> parseAt(RtmpBuffer& buffer, int depth);
    virtual int readBodyAt(RtmpBuffer& buffer, int depth);

private:
    int32_t m_marker;
};

class FlashFieldNumber : public FlashField {
public:
    explicit FlashFieldNumber(double v = 0.0) : FlashField(Number), value(v) {}
    int readBody(RtmpBuffer& buffer) override;
    int writeBody(RtmpBuffer& buffer) override;
    double value;
};

class FlashFieldBoolean : public FlashField {
public:
    explicit FlashFieldBoolean(uint8_t v = 0) : FlashField(Boolean), value(v ? 1 : 0) {}
    int readBody(RtmpBuffer& buffer) override;
    int writeBody(RtmpBuffer& buffer) override;
    uint8_t value;
};

class FlashFieldString : public FlashField {
public:
    explicit FlashFieldString(std::string text = {}) : FlashField(String), m_text(std::move(text)) {}
    int readBody(RtmpBuffer& buffer) override;
    // -1 when the text does not fit the buffer, -2 when it is longer than 65535 bytes.
    int writeBody(RtmpBuffer& buffer) override;
    void setText(std::string text) { m_text = std::move(text); }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

class FlashFieldNull : public FlashField {
public:
    explicit FlashFieldNull(int32_t marker = Null) : FlashField(marker) {}
    int readBody(RtmpBuffer&) override { return 0; }
    int writeBody(RtmpBuffer&) override { return 0; }
};

// An AMF0 reference: the index of an object sent earlier in the same message.
class FlashFieldReference : public FlashField {
public:
    explicit FlashFieldReference(uint16_t i = 0) : FlashField(Reference), index(i) {}
    int readBody(RtmpBuffer& buffer) override;
    int writeBody(RtmpBuffer& buffer) override;
    uint16_t index;
};

// An AMF0 date: milliseconds since 1970 (UTC) and a time-zone field that is always 0.
class FlashFieldDate : public FlashField {
public:
    explicit FlashFieldDate(double ms = 0.0) : FlashField(Date), value(ms) {}
    int readBody(RtmpBuffer& buffer) override;
    int writeBody(RtmpBuffer& buffer) override;
    double value;
    int16_t timeZone = 0;
};

// A text with a 32-bit length: a long string, or an XML document (by its marker).
class FlashFieldLongString : public FlashField {
public:
    explicit FlashFieldLongString(int32_t marker = LongString, std::string text = {})
        : FlashField(marker), m_text(std::move(text))
    {
    }
    int readBody(RtmpBuffer& buffer) override;
    int writeBody(RtmpBuffer& buffer) override;
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// A property of an object: a name and a value.
class FlashFieldNamedField : public FlashField {
public:
    FlashFieldNamedField() : FlashField(Property) {}
    int readBody(RtmpBuffer& buffer) override;
    int writeBody(RtmpBuffer& buffer) override;
    int writeMarker(RtmpBuffer&) override { return 0; }
    void setName(std::string name) { m_name.setText(std::move(name)); }
    const std::string& name() const { return m_name.text(); }
    void setValue(std::unique_ptr<FlashField> value) { m_value = std::move(value); }
    FlashField* value() const { return m_value.get(); }
    int readBodyAt(RtmpBuffer& buffer, int depth) override;

private:
    FlashFieldString m_name;
    std::unique_ptr<FlashField> m_value;
};

// A value list: the body of a command or notify message.
class FlashFieldArrayField : public FlashField {
public:
    explicit FlashFieldArrayField(int32_t marker = ValueList) : FlashField(marker) {}
    int readBody(RtmpBuffer& buffer) override;
    int writeBody(RtmpBuffer& buffer) override;
    int writeMarker(RtmpBuffer& buffer) override;
    FlashField* at(int index) const;
    int count() const { return static_cast<int>(m_values.size()); }
    void append(std::unique_ptr<FlashField> value) { m_values.push_back(std::move(value)); }
    void clear() { m_values.clear(); }

protected:
    int readBodyAt(RtmpBuffer& buffer, int depth) override;
    std::vector<std::unique_ptr<FlashField>> m_values;
};

// An AMF0 object: named properties until 00 00 09.
class FlashFieldArrayNamedField : public FlashField {
public:
    explicit FlashFieldArrayNamedField(int32_t marker = Object) : FlashField(marker) {}
    int readBody(RtmpBuffer& buffer) override;
    int writeBody(RtmpBuffer& buffer) override;
    FlashFieldNamedField* at(int index) const;
    int count() const { return static_cast<int>(m_properties.size()); }
    // The value of the first property of that name, or nullptr.
    FlashField* find(const std::string& name) const;
    void append(std::unique_ptr<FlashFieldNamedField> property) { m_properties.push_back(std::move(property)); }
    void addString(const std::string& name, const std::string& text);
    void addBoolean(const std::string& name, int value);
    void addNumber(const std::string& name, double value);

protected:
    int readBodyAt(RtmpBuffer& buffer, int depth) override;
    int readProperties(RtmpBuffer& buffer, int depth);

private:
    std::vector<std::unique_ptr<FlashFieldNamedField>> m_properties;
};

class FlashFieldECMAarray : public FlashFieldArrayNamedField {
public:
    FlashFieldECMAarray() : FlashFieldArrayNamedField(EcmaArray) {}
    int writeBody(RtmpBuffer&) override { return -1; } // never written by this client
    int32_t count32 = 0;

protected:
    int readBodyAt(RtmpBuffer& buffer, int depth) override;
};

// An object of a named class: the class name, then properties as in an object.
class FlashFieldTypedObject : public FlashFieldArrayNamedField {
public:
    explicit FlashFieldTypedObject(std::string className = {})
        : FlashFieldArrayNamedField(TypedObject), m_className(std::move(className))
    {
    }
    int writeBody(RtmpBuffer& buffer) override;
    const std::string& className() const { return m_className.text(); }

protected:
    int readBodyAt(RtmpBuffer& buffer, int depth) override;

private:
    FlashFieldString m_className;
};

class FlashStrictArrayField : public FlashFieldArrayField {
public:
    FlashStrictArrayField() : FlashFieldArrayField(StrictArray) {}
    int writeBody(RtmpBuffer&) override { return -1; } // never written by this client
    int32_t count32 = 0;

protected:
    int readBodyAt(RtmpBuffer& buffer, int depth) override;
};

// The text of a string value (short or long), or nullptr when the value is not one.
const std::string* flashText(const FlashField* field);
// True when the field is a number; its value in out.
bool flashNumber(const FlashField* field, double& out);
