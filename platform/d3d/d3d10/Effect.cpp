// The simulated effect framework: the compiler reads an effect's declarations (structures,
// textures, sampler and blend states, shader functions, techniques and their passes) and binds
// each shader a pass compiles to the function of its library of that name; the effect made
// from the compiled code applies a pass's shaders and states to the device.
#include "platform/d3d/common/Faults.h"
#include "platform/d3d/d3d10/Pipeline.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace d3d {

namespace {

class Blob final : public RefCounted<ID3D10Blob> {
public:
    explicit Blob(std::string bytes) : m_bytes(std::move(bytes)) {}
    void* GetBufferPointer() override { return m_bytes.data(); }
    SIZE_T GetBufferSize() override { return m_bytes.size(); }

private:
    std::string m_bytes;
};

constexpr char kMagic[] = "FX10";

// ---- the compiler ---------------------------------------------------------------------------

struct Token {
    std::string text;
    int line;
};

struct PassSource {
    std::string name;
    std::string vertex, pixel, blend;
    int line = 0;
};
struct TechniqueSource {
    std::string name;
    std::vector<PassSource> passes;
};
struct FunctionSource {
    std::string texture, sampler; // what its body samples, if anything
};
struct EffectSource {
    std::map<std::string, raster::Sampler> samplers;
    std::map<std::string, raster::Blend> blends;
    std::vector<std::string> textures;
    std::map<std::string, FunctionSource> functions;
    std::vector<TechniqueSource> techniques;
};

class Compiler {
public:
    Compiler(const char* text, std::size_t length, std::string sourceName) : m_name(std::move(sourceName))
    {
        tokenise(std::string(text, length));
    }

    bool run(EffectSource& out)
    {
        while (ok() && !atEnd()) {
            const Token& t = peek();
            if (t.text == "struct")
                structure();
            else if (t.text == "Texture2D")
                texture(out);
            else if (t.text == "SamplerState")
                sampler(out);
            else if (t.text == "BlendState")
                blend(out);
            else if (t.text == "technique10")
                technique(out);
            else
                function(out);
        }
        if (ok())
            check(out);
        return ok();
    }

    const std::string& errors() const { return m_errors; }

private:
    void tokenise(const std::string& s)
    {
        int line = 1;
        for (std::size_t i = 0; i < s.size();) {
            const char c = s[i];
            if (c == '\n') {
                ++line;
                ++i;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
            } else if (s.compare(i, 2, "//") == 0) {
                while (i < s.size() && s[i] != '\n')
                    ++i;
            } else if (s.compare(i, 2, "/*") == 0) {
                const std::size_t end = s.find("*/", i + 2);
                for (std::size_t k = i; k < std::min(end, s.size()); ++k)
                    line += s[k] == '\n';
                i = end == std::string::npos ? s.size() : end + 2;
            } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') {
                // Names and numbers (1.0f, 0x0F); a lone '.' is punctuation.
                std::size_t j = i;
                const bool number = std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])));
                if (c == '.' && !number) {
                    m_tokens.push_back({".", line});
                    ++i;
                    continue;
                }
                while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || (number && s[j] == '.')))
                    ++j;
                m_tokens.push_back({s.substr(i, j - i), line});
                i = j;
            } else {
                m_tokens.push_back({std::string(1, c), line});
                ++i;
            }
        }
    }

    bool ok() const { return m_errors.empty(); }
    bool atEnd() const { return m_at >= m_tokens.size(); }
    const Token& peek() const
    {
        static const Token end{"<end>", 0};
        return atEnd() ? end : m_tokens[m_at];
    }
    int line() const { return atEnd() ? (m_tokens.empty() ? 1 : m_tokens.back().line) : peek().line; }
    void error(int atLine, const std::string& code, const std::string& text)
    {
        if (ok())
            m_errors = m_name + "(" + std::to_string(atLine) + "): error " + code + ": " + text;
    }
    std::string next()
    {
        if (atEnd()) {
            error(line(), "X3000", "syntax error: unexpected end of file");
            return {};
        }
        return m_tokens[m_at++].text;
    }
    bool expect(const char* text)
    {
        const int at = line();
        const std::string t = next();
        if (ok() && t != text)
            error(at, "X3000", "syntax error: unexpected token '" + t + "'");
        return ok();
    }
    std::string name()
    {
        const int at = line();
        const std::string t = next();
        if (ok() && (t.empty() || !(std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_')))
            error(at, "X3000", "syntax error: unexpected token '" + t + "'");
        return t;
    }
    // Tokens up to the ';' that ends a statement (not included; consumed).
    std::vector<std::string> statement()
    {
        std::vector<std::string> list;
        while (ok()) {
            const std::string t = next();
            if (!ok() || t == ";")
                break;
            if (t == "}") {
                error(line(), "X3000", "syntax error: unexpected token '}'");
                break;
            }
            list.push_back(t);
        }
        return list;
    }

    void structure()
    {
        next();
        name();
        expect("{");
        while (ok() && peek().text != "}")
            statement();
        expect("}");
        expect(";");
    }

    void texture(EffectSource& out)
    {
        next();
        out.textures.push_back(name());
        expect(";");
    }

    static std::string upper(std::string s)
    {
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }

    // Key [index] = value; inside a state block.
    bool field(std::string& key, std::string& value)
    {
        const std::vector<std::string> s = statement();
        if (!ok())
            return false;
        std::size_t eq = 0;
        while (eq < s.size() && s[eq] != "=")
            ++eq;
        if (s.empty() || eq + 2 != s.size()) {
            error(line(), "X3000", "syntax error in a state block");
            return false;
        }
        key = s[0];
        value = s[eq + 1];
        return true;
    }

    // Name { Key [index] = value; ... }; : each field goes to apply, which answers whether it
    // knows it.
    template <class State, class Apply> void stateBlock(const char* kind, std::map<std::string, State>& into, Apply apply)
    {
        next();
        const std::string n = name();
        State state;
        expect("{");
        while (ok() && peek().text != "}") {
            const int at = line();
            std::string key, value;
            if (!field(key, value))
                return;
            if (!apply(state, key, upper(value)))
                error(at, "X3000", std::string("unknown ") + kind + " state " + key + " = " + value);
        }
        expect("}");
        expect(";");
        into[n] = state;
    }

    void sampler(EffectSource& out)
    {
        stateBlock("sampler", out.samplers, [](raster::Sampler& state, const std::string& key, const std::string& v) {
            if (key == "Filter" && (v == "MIN_MAG_MIP_LINEAR" || v == "MIN_MAG_MIP_POINT"))
                state.linear = v == "MIN_MAG_MIP_LINEAR";
            else if ((key == "AddressU" || key == "AddressV") && (v == "CLAMP" || v == "WRAP"))
                (key == "AddressU" ? state.clampU : state.clampV) = v == "CLAMP";
            else
                return false;
            return true;
        });
    }

    static bool blendFactor(const std::string& v, raster::Factor& f)
    {
        static const std::map<std::string, raster::Factor> names{
            {"ZERO", raster::Factor::Zero},           {"ONE", raster::Factor::One},
            {"SRC_ALPHA", raster::Factor::SrcAlpha},  {"INV_SRC_ALPHA", raster::Factor::InvSrcAlpha},
            {"DEST_ALPHA", raster::Factor::DestAlpha}, {"INV_DEST_ALPHA", raster::Factor::InvDestAlpha}};
        auto it = names.find(v);
        if (it == names.end())
            return false;
        f = it->second;
        return true;
    }

    // A write mask of at most four bits, in decimal or 0x hex.
    static bool writeMask(const std::string& v, uint8_t& mask)
    {
        char* end = nullptr;
        const unsigned long value = std::strtoul(v.c_str(), &end, 0);
        if (v.empty() || !end || *end || value > 0x0F)
            return false;
        mask = static_cast<uint8_t>(value);
        return true;
    }

    void blend(EffectSource& out)
    {
        stateBlock("blend", out.blends, [](raster::Blend& state, const std::string& key, const std::string& v) {
            if (key == "BlendEnable" && (v == "TRUE" || v == "FALSE"))
                state.enable = v == "TRUE";
            else if (key == "SrcBlend")
                return blendFactor(v, state.srcColour);
            else if (key == "DestBlend")
                return blendFactor(v, state.destColour);
            else if (key == "SrcBlendAlpha")
                return blendFactor(v, state.srcAlpha);
            else if (key == "DestBlendAlpha")
                return blendFactor(v, state.destAlpha);
            else if (key == "BlendOp" || key == "BlendOpAlpha")
                return v == "ADD";
            else if (key == "RenderTargetWriteMask")
                return writeMask(v, state.writeMask);
            else
                return false;
            return true;
        });
    }

    void technique(EffectSource& out)
    {
        next();
        TechniqueSource t;
        t.name = name();
        expect("{");
        while (ok() && peek().text != "}") {
            if (!expect("pass"))
                return;
            PassSource p;
            p.line = line();
            p.name = name();
            expect("{");
            while (ok() && peek().text != "}")
                passStatement(p);
            expect("}");
            t.passes.push_back(p);
        }
        expect("}");
        out.techniques.push_back(t);
    }

    void passStatement(PassSource& p)
    {
        const int at = line();
        const std::vector<std::string> s = statement();
        if (!ok() || s.empty())
            return;
        auto compiled = [&](const char* profile) -> std::string {
            // Set?Shader ( CompileShader ( profile , Function ( ) ) ) or Set?Shader ( NULL )
            if (s.size() == 4 && s[2] == "NULL")
                return {};
            if (s.size() < 10 || s[2] != "CompileShader" || s[5] != ",") {
                error(at, "X3000", "syntax error in " + s[0]);
                return {};
            }
            if (s[4].rfind(profile, 0) != 0)
                error(at, "X3000", "profile " + s[4] + " does not fit " + s[0]);
            return s[6];
        };
        if (s[0] == "SetVertexShader")
            p.vertex = compiled("vs_4_");
        else if (s[0] == "SetPixelShader")
            p.pixel = compiled("ps_4_");
        else if (s[0] == "SetGeometryShader") {
            if (!compiled("gs_4_").empty())
                error(at, "X3000", "geometry shaders are not supported");
        } else if (s[0] == "SetBlendState" && s.size() >= 3)
            p.blend = s[2];
        else
            error(at, "X3000", "unknown pass state " + s[0]);
    }

    void function(EffectSource& out)
    {
        // Type Name ( parameters ) [ : semantic ] { body }
        name();
        const std::string n = name();
        expect("(");
        int depth = 1;
        while (ok() && depth > 0) {
            const std::string t = next();
            depth += t == "(" ? 1 : t == ")" ? -1 : 0;
        }
        if (ok() && peek().text == ":") {
            next();
            name();
        }
        expect("{");
        FunctionSource f;
        depth = 1;
        std::vector<std::string> body;
        while (ok() && depth > 0) {
            const std::string t = next();
            depth += t == "{" ? 1 : t == "}" ? -1 : 0;
            body.push_back(t);
        }
        // texture . Sample ( sampler
        for (std::size_t i = 0; i + 4 < body.size(); ++i)
            if (body[i + 1] == "." && body[i + 2] == "Sample" && body[i + 3] == "(") {
                f.texture = body[i];
                f.sampler = body[i + 4];
            }
        out.functions[n] = f;
    }

    void check(const EffectSource& out)
    {
        for (const TechniqueSource& t : out.techniques)
            for (const PassSource& p : t.passes) {
                if (p.vertex.empty() || p.pixel.empty()) {
                    error(p.line, "X3000", "pass " + p.name + " needs a vertex and a pixel shader");
                    return;
                }
                for (const std::string* fn : {&p.vertex, &p.pixel}) {
                    if (!out.functions.count(*fn)) {
                        error(p.line, "X3004", "undeclared identifier '" + *fn + "'");
                        return;
                    }
                    const d3d10_impl::ShaderFunction* lib = d3d10_impl::findShaderFunction(*fn);
                    if (!lib || lib->vertex != (fn == &p.vertex)) {
                        error(p.line, "X3501", "'" + *fn + "': this compiler cannot build the function");
                        return;
                    }
                    const FunctionSource& src = out.functions.at(*fn);
                    if (lib->samplesTexture
                        && (src.texture.empty() || !out.samplers.count(src.sampler)
                            || std::find(out.textures.begin(), out.textures.end(), src.texture) == out.textures.end())) {
                        error(p.line, "X3004", "'" + *fn + "' samples no declared texture with a declared sampler");
                        return;
                    }
                }
                if (!p.blend.empty() && !out.blends.count(p.blend)) {
                    error(p.line, "X3004", "undeclared identifier '" + p.blend + "'");
                    return;
                }
            }
    }

    std::string m_name;
    std::vector<Token> m_tokens;
    std::size_t m_at = 0;
    std::string m_errors;
};

// ---- the effect -----------------------------------------------------------------------------

class Variable final : public ID3D10EffectShaderResourceVariable {
public:
    Variable(std::string name, bool texture) : m_name(std::move(name)), m_texture(texture) {}
    ~Variable() { release(m_view); }
    BOOL IsValid() override { return !m_name.empty(); }
    ID3D10EffectShaderResourceVariable* AsShaderResource() override;
    HRESULT SetResource(ID3D10ShaderResourceView* view) override
    {
        if (!m_texture)
            return E_FAIL;
        if (view)
            view->AddRef();
        release(m_view);
        m_view = view;
        return S_OK;
    }
    ID3D10ShaderResourceView* view() const { return m_view; }

private:
    std::string m_name;
    bool m_texture;
    ID3D10ShaderResourceView* m_view = nullptr;
};

Variable& invalidVariable()
{
    static Variable v("", false);
    return v;
}

ID3D10EffectShaderResourceVariable* Variable::AsShaderResource()
{
    return m_texture ? this : &invalidVariable();
}

class Pass final : public ID3D10EffectPass {
public:
    Pass() = default;
    Pass(ID3D10Device* device, std::string name, d3d10_impl::PassState state, Variable* texture)
        : m_device(device), m_name(std::move(name)), m_state(state), m_texture(texture)
    {
        m_signature = d3d10_impl::inputSignature(*state.vertex);
    }
    BOOL IsValid() override { return m_device != nullptr; }
    HRESULT GetDesc(D3D10_PASS_DESC* desc) override
    {
        if (!desc || !m_device)
            return E_FAIL;
        if (HRESULT f = injectedFault("ID3D10EffectPass::GetDesc"); FAILED(f))
            return f;
        *desc = D3D10_PASS_DESC{};
        desc->Name = m_name.c_str();
        desc->pIAInputSignature = m_signature.data();
        desc->IAInputSignatureSize = m_signature.size();
        desc->SampleMask = 0xFFFFFFFFu;
        return S_OK;
    }
    HRESULT Apply(UINT) override
    {
        if (!m_device)
            return E_FAIL;
        if (HRESULT f = injectedFault("ID3D10EffectPass::Apply"); FAILED(f))
            return f;
        d3d10_impl::applyPass(m_device, m_state, m_texture ? m_texture->view() : nullptr);
        return S_OK;
    }

private:
    ID3D10Device* m_device = nullptr;
    std::string m_name;
    d3d10_impl::PassState m_state;
    Variable* m_texture = nullptr;
    std::vector<std::uint8_t> m_signature;
};

Pass& invalidPass()
{
    static Pass p;
    return p;
}

class Technique final : public ID3D10EffectTechnique {
public:
    explicit Technique(std::string name) : m_name(std::move(name)) {}
    BOOL IsValid() override { return !m_name.empty(); }
    HRESULT GetDesc(D3D10_TECHNIQUE_DESC* desc) override
    {
        if (!desc || m_name.empty())
            return E_FAIL;
        *desc = D3D10_TECHNIQUE_DESC{m_name.c_str(), static_cast<UINT>(m_passes.size()), 0};
        return S_OK;
    }
    ID3D10EffectPass* GetPassByIndex(UINT index) override
    {
        return index < m_passes.size() ? m_passes[index].second.get() : &invalidPass();
    }
    ID3D10EffectPass* GetPassByName(LPCSTR name) override
    {
        for (auto& p : m_passes)
            if (name && p.first == name)
                return p.second.get();
        return &invalidPass();
    }
    void add(std::string name, std::unique_ptr<Pass> pass) { m_passes.emplace_back(std::move(name), std::move(pass)); }

private:
    std::string m_name;
    std::vector<std::pair<std::string, std::unique_ptr<Pass>>> m_passes;
};

Technique& invalidTechnique()
{
    static Technique t("");
    return t;
}

class Effect final : public RefCounted<ID3D10Effect> {
public:
    Effect(ID3D10Device* device, const EffectSource& source) : m_device(device)
    {
        m_device->AddRef();
        for (const std::string& t : source.textures)
            m_variables[t] = std::make_unique<Variable>(t, true);
        for (const auto& s : source.samplers)
            m_variables[s.first] = std::make_unique<Variable>(s.first, false);
        for (const auto& b : source.blends)
            m_variables[b.first] = std::make_unique<Variable>(b.first, false);
        for (const TechniqueSource& t : source.techniques) {
            auto technique = std::make_unique<Technique>(t.name);
            for (const PassSource& p : t.passes) {
                d3d10_impl::PassState state;
                state.vertex = d3d10_impl::findShaderFunction(p.vertex);
                state.pixel = d3d10_impl::findShaderFunction(p.pixel);
                if (!p.blend.empty())
                    state.blend = source.blends.at(p.blend);
                const FunctionSource& ps = source.functions.at(p.pixel);
                Variable* texture = nullptr;
                if (state.pixel->samplesTexture) {
                    state.sampler = source.samplers.at(ps.sampler);
                    texture = m_variables.at(ps.texture).get();
                }
                technique->add(p.name, std::make_unique<Pass>(m_device, p.name, state, texture));
            }
            m_techniques[t.name] = std::move(technique);
        }
    }
    ~Effect() override
    {
        m_techniques.clear();
        m_variables.clear();
        m_device->Release();
    }
    BOOL IsValid() override { return true; }
    ID3D10EffectTechnique* GetTechniqueByName(LPCSTR name) override
    {
        auto it = name ? m_techniques.find(name) : m_techniques.end();
        return it == m_techniques.end() ? &invalidTechnique() : it->second.get();
    }
    ID3D10EffectVariable* GetVariableByName(LPCSTR name) override
    {
        auto it = name ? m_variables.find(name) : m_variables.end();
        return it == m_variables.end() ? static_cast<ID3D10EffectVariable*>(&invalidVariable()) : it->second.get();
    }

private:
    ID3D10Device* m_device;
    std::map<std::string, std::unique_ptr<Variable>> m_variables;
    std::map<std::string, std::unique_ptr<Technique>> m_techniques;
};

} // namespace

HRESULT D3D10CompileEffectFromMemory(const void* data, SIZE_T length, LPCSTR sourceName, const D3D10_SHADER_MACRO*,
                                     ID3D10Include*, UINT, UINT, ID3D10Blob** compiled, ID3D10Blob** errors)
{
    if (compiled)
        *compiled = nullptr;
    if (errors)
        *errors = nullptr;
    if (!data || !compiled)
        return E_INVALIDARG;
    if (HRESULT f = injectedFault("D3D10CompileEffectFromMemory"); FAILED(f)) {
        if (errors)
            *errors = new Blob(std::string(sourceName ? sourceName : "memory") + ": error X0000: compiler failure");
        return f;
    }
    Compiler compiler(static_cast<const char*>(data), length, sourceName ? sourceName : "memory");
    EffectSource source;
    if (!compiler.run(source)) {
        if (errors)
            *errors = new Blob(compiler.errors());
        return E_FAIL;
    }
    *compiled = new Blob(std::string(kMagic, 4) + std::string(static_cast<const char*>(data), length));
    return S_OK;
}

HRESULT D3D10CreateEffectFromMemory(const void* data, SIZE_T length, UINT, ID3D10Device* device, ID3D10EffectPool*,
                                    ID3D10Effect** effect)
{
    if (effect)
        *effect = nullptr;
    if (!data || !device || !effect)
        return E_INVALIDARG;
    if (HRESULT f = injectedFault("D3D10CreateEffectFromMemory"); FAILED(f))
        return f;
    const char* bytes = static_cast<const char*>(data);
    if (length < 4 || std::memcmp(bytes, kMagic, 4) != 0)
        return E_INVALIDARG;
    Compiler compiler(bytes + 4, length - 4, "compiled");
    EffectSource source;
    if (!compiler.run(source))
        return E_INVALIDARG;
    *effect = new Effect(device, source);
    return S_OK;
}

} // namespace d3d
