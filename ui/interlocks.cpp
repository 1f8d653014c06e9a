// The rules that couple the main window's options, and the lock of the parameter block.
#include "ui/main_window.h"

#include <QGroupBox>
#include <QRadioButton>
#include <algorithm>

using ops::Option;

// m_options is indexed by the enum's value, so buildOptionFrames must fill it in ops::Option
// order.
QRadioButton *frmNorvo::button(Option option) const
{
    return m_options[std::size_t(option)];
}

bool frmNorvo::isSelected(Option option) const
{
    return button(option)->isChecked();
}

void frmNorvo::selectOption(Option option)
{
    select(button(option));
}

void frmNorvo::offerPort(int commPort)
{
    // Port numbers count from 1, so COM1 is slot 0; a number outside 1..kSlotCount makes at()
    // throw std::out_of_range.
    QRadioButton *option = m_portOptions.at(std::size_t(commPort - 1));
    option->setEnabled(true);
    select(option);
}

void frmNorvo::select(QRadioButton *option)
{
    option->setChecked(true);
    // setChecked emits no clicked signal, so the rule runs here by hand; otherwise a selection
    // made in code would leave the parity options enabled for the old data bits.
    runClickRule(option);
}

void frmNorvo::runClickRule(QRadioButton *option)
{
    // Options other than the data bits and the ports have no rule and fall through.
    if (option == button(Option::DataBits7))
        opt7bit_Click();
    else if (option == button(Option::DataBits8))
        opt8bit_Click();
    else if (const auto port = std::find(m_portOptions.begin(), m_portOptions.end(), option);
             port != m_portOptions.end())
        optCOM_Click(int(port - m_portOptions.begin()) + 1);
}

void frmNorvo::opt7bit_Click()
{
    // Acts only while 7 bits is the selected option.
    if (!isSelected(Option::DataBits7))
        return;
    // Even parity is enabled before it is selected. Selecting it runs no further rule, since
    // parity options have none. With 7 data bits only even or odd parity may be chosen.
    button(Option::ParityEven)->setEnabled(true);
    select(button(Option::ParityEven));
    button(Option::ParityOdd)->setEnabled(true);
    button(Option::ParityNone)->setEnabled(false);
}

void frmNorvo::opt8bit_Click()
{
    if (!isSelected(Option::DataBits8))
        return;
    // With 8 data bits only no parity may be chosen, and it becomes the selection.
    button(Option::ParityEven)->setEnabled(false);
    button(Option::ParityOdd)->setEnabled(false);
    button(Option::ParityNone)->setEnabled(true);
    select(button(Option::ParityNone));
}

void frmNorvo::optCOM_Click(int commPort)
{
    // Also while a write holds the port open: the number takes effect at the next open.
    m_port->setCommPort(commPort);
}

void frmNorvo::DesabilitaOpcoes()
{
    // m_options and m_lockedFrames hold only the block, so the port options and their frame keep
    // whatever state they had.
    for (QRadioButton *option : m_options)
        option->setEnabled(false);
    for (QGroupBox *frame : m_lockedFrames)
        frame->setEnabled(false);
}

void frmNorvo::HabilitaOpcoes()
{
    // Speed, data bits, stop bits and protocol all come back, but only the parity options that
    // match the current parity selection, so the pairing of parity with data bits survives a lock.
    for (Option option : {Option::Speed1200, Option::Speed2400, Option::Speed4800,
                          Option::Speed9600, Option::Speed19200, Option::Speed38400})
        button(option)->setEnabled(true);

    // The parity options in force follow the selected parity, not the selected data bits.
    if (isSelected(Option::ParityEven) || isSelected(Option::ParityOdd)) {
        button(Option::ParityEven)->setEnabled(true);
        button(Option::ParityOdd)->setEnabled(true);
    } else {
        button(Option::ParityNone)->setEnabled(true);
    }

    for (Option option : {Option::DataBits7, Option::DataBits8, Option::StopBits1,
                          Option::StopBits2, Option::ProtocolStx, Option::ProtocolCr})
        button(option)->setEnabled(true);
    for (QGroupBox *frame : m_lockedFrames)
        frame->setEnabled(true);
}
