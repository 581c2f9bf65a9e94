"""The run command's Fibre Channel part (sim/demo/demo_fc.py) shows both adapters."""

import demo_fc


class Collect:
    def __init__(self):
        self.sections, self.lines = [], []

    def section(self, title):
        self.sections.append(title)

    def say(self, text=""):
        self.lines.append(text)


def test_demo_shows_both_adapters_through_both_apis():
    demo = Collect()
    demo_fc.run(demo)
    assert len(demo.sections) == 2
    assert "adapters: 2" in demo.lines
    assert "adapter[1].name: Quorex-M1-2" in demo.lines
    assert "adapter[0].mapping[1].OSDeviceName: /proc/scsi/nrvq/3,a,b" in demo.lines
    assert "adapter[0].PciDomain: 1" in demo.lines and "adapter[1].PciDomain: 2" in demo.lines
