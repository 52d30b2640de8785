// What a panel needs of the program that shows it: a way to the units of the running engine.
// The program gives one to its panel view; a panel without one (tools, pictures painted off
// screen) sends nothing.
//
// User-interface thread only.
#pragma once

namespace md {

class CUG;
class MdApplication;

class PanelHost {
public:
    // A GUI notification (kind, value) for the unit built from `module`, to be taken on the
    // audio thread; nothing while no engine runs or when the module has no unit.
    virtual void NotifyUnit(const CUG& module, int kind, int value) = 0;

protected:
    ~PanelHost() = default;
};

// The host of a panel whose units run in `app`'s engine, whichever engine runs at the time
// (a restart builds new units; each notification looks its unit up afresh).
class EnginePanelHost final : public PanelHost {
public:
    explicit EnginePanelHost(MdApplication& app) : app_(app) {}
    void NotifyUnit(const CUG& module, int kind, int value) override;

private:
    MdApplication& app_;
};

}  // namespace md
