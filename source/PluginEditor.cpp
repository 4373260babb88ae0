#include "PluginEditor.h"

MarvokinEditor::MarvokinEditor (MarvokinProcessor& p)
    : AudioProcessorEditor (p), audioProcessor (p)
{
    setSize (620, 380);
}

MarvokinEditor::~MarvokinEditor() = default;
