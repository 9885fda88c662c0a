/*
 * Brings the window's controls into line with its switches in one pass, reading the switches
 * afresh and keeping no state between passes. The mode is settled before the captions and the bold
 * that depend on it, since settling it may itself check a radio. Captions and fonts are written
 * only when they differ from what is wanted, and each such change is followed by a refit of that
 * control's size.
 */
#include "controlrules.h"

#include "appearance.h"
#include "ui_frmprincipal.h"

namespace colvetra::controlrules {

namespace {

// 1. The identification settings apply only with the identification on (the voice-ID ones
//    too, whatever the voice-ID box says); the callsign's label goes with its edit.
void enableIdentification(const Ui::TfrmPrincipal &ui)
{
    // Disabling a control leaves its text or check as it is, so the settings come back intact when
    // the box is checked again.
    const bool beacon = ui.chkBeacon->isChecked();
    for (QWidget *widget : std::initializer_list<QWidget *>{
             ui.chkReproduzirBeaconNoLink, ui.edtIndicativo, ui.lblIndicativo,
             ui.edtIntervaloBeacon, ui.intervaloBeacon, ui.lblIntervaloBeacon,
             ui.lblTomVelocidadeCW, ui.cmbTomCW, ui.cmbVelocidadeCW, ui.chkTocarVoiceID,
             ui.lblDuracaoVoiceID, ui.edtDuracaoVoiceID, ui.duracaoVoiceID, ui.lblSegundosVoiceID,
             ui.radVoiceIDHIGH, ui.radVoiceIDLOW, ui.cmbSeqVoiceID, ui.chkTocarBeepNoBeacon})
        widget->setEnabled(beacon);
}

// 2. and 3. The rotation intervals apply only to rotating beeps.
void enableBeepRotation(const Ui::TfrmPrincipal &ui)
{
    // The two rotation groups are independent: with this box checked and the link one not, the
    // four controls here are enabled and the four below disabled.
    const bool rotateRx = ui.chkBeepRotativoNoRX->isChecked();
    for (QWidget *widget : std::initializer_list<QWidget *>{
             ui.edtIntervaloBeepRotativoNoRX, ui.lblIntervaloBeepRotativoNoRX,
             ui.intervaloTrocaBeepRX, ui.lblHorasBeepRotativoNoRX})
        widget->setEnabled(rotateRx);
    const bool rotateLink = ui.chkBeepRotativoLink->isChecked();
    for (QWidget *widget : std::initializer_list<QWidget *>{
             ui.edtIntervaloBeepRotativoLink, ui.lblIntervaloBeepRotativoLink,
             ui.intervaloTrocaBeepLink, ui.lblHorasBeepRotativoLink})
        widget->setEnabled(rotateLink);
}

// 4. to 6. One mode is always chosen; a two-way link has no separate link radio.
bool chooseMode(const Ui::TfrmPrincipal &ui)
{
    // With neither radio checked, setChecked emits toggled before it returns, so a slot connected
    // directly to it runs while the visibility below is still the old one.
    if (!ui.radOpConvencional->isChecked() && !ui.RadOpLinkDuplex->isChecked())
        ui.radOpConvencional->setChecked(true);
    // Read after the fallback: with both radios off it was false a moment ago and is true now.
    const bool conventional = ui.radOpConvencional->isChecked();
    ui.chkRadioLinkDesabilitado->setVisible(conventional);
    // Visibility and the enabling done by the identification rule are separate properties: the box
    // can be used only when both hold.
    ui.chkReproduzirBeaconNoLink->setVisible(conventional);
    return conventional;
}

// 7.
void captionLogicOutput(const Ui::TfrmPrincipal &ui)
{
    QCheckBox *output = ui.chkSaidaLogica;
    const QString caption = output->isChecked() ? QStringLiteral("Saída Lógica Ativa")
                                                : QStringLiteral("Saída Lógica Desligada");
    // With the caption already right, neither text nor size is touched, so a repeated pass costs
    // no layout work.
    if (output->text() != caption) {
        output->setText(caption);
        appearance::adjustAutoSize(output);
    }
}

// 8. The radios are named after the mode.
void nameRadios(const Ui::TfrmPrincipal &ui, bool conventional)
{
    // One row per label with its caption for either mode; a label added here needs both.
    const struct {
        QLabel *label;
        QString conventional;
        QString link;
    } names[] = {
        {ui.lblCOSRX, QStringLiteral("Rádio RX:"), QStringLiteral("Rádio A:")},
        {ui.lblCOSLINK, QStringLiteral("Rádio Link:"), QStringLiteral("Rádio B:")},
        {ui.lblRecepcaoRX, QStringLiteral("Recepção pelo RX"),
         QStringLiteral("Recepção pelo Rádio A")},
        {ui.lblRecepcaoLink, QStringLiteral("Recepção pelo Link"),
         QStringLiteral("Recepção pelo Rádio B")},
    };
    for (const auto &name : names) {
        const QString &caption = conventional ? name.conventional : name.link;
        if (name.label->text() != caption) {
            name.label->setText(caption);
            appearance::adjustAutoSize(name.label);
        }
    }
    ui.chkTocarBeepNoLink->setVisible(conventional);
}

// 9. Bold when checked; the whole style is set, so nothing else stays.
void boldChosenSwitches(const Ui::TfrmPrincipal &ui)
{
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{
             ui.chkRptDesabilitado, ui.radOpConvencional, ui.RadOpLinkDuplex}) {
        // Starting from a copy of the button's own font keeps its family and size; only the style
        // changes.
        QFont font = button->font();
        font.setBold(button->isChecked());
        font.setItalic(false);
        font.setUnderline(false);
        font.setStrikeOut(false);
        if (font != button->font()) {
            button->setFont(font);
            appearance::adjustAutoSize(button);
        }
    }
}

} // namespace

void apply(const Ui::TfrmPrincipal &ui)
{
    enableIdentification(ui);
    enableBeepRotation(ui);
    const bool conventional = chooseMode(ui);
    captionLogicOutput(ui);
    nameRadios(ui, conventional);
    // Must follow the choice of mode: run earlier, it would leave a radio checked by the fallback
    // without its bold.
    boldChosenSwitches(ui);
}

} // namespace colvetra::controlrules
