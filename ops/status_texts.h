/*
 * Holds the fixed status texts that the operations write into the panels. They are shared
 * constants, so a change of wording shows in every operation that writes them.
 */
#pragma once

#include <QString>

// What the operations write into the status panels.
namespace ops::texts {

inline const QString searching = QStringLiteral("Procurando Varlo...");
inline const QString found = QStringLiteral("OK - Aguardando nova configuração");
inline const QString notConnected = QStringLiteral("Varlo não conectado");
inline const QString portInUse = QStringLiteral("Porta COM selecionada está sendo utilizada");
// The message that tells the operator so; every front end shows the same words.
inline const QString portInUseMessage =
    QStringLiteral("Porta COM selecionada está sendo utilizada.");
inline const QString configuring = QStringLiteral("Configurando Varlo...");
inline const QString configured = QStringLiteral("Varlo configurado com sucesso");
// Ends in a blank. The write loop adds a second blank and the attempt number, so the panel reads
// "Tentando novamente  2".
inline const QString retrying = QStringLiteral("Tentando novamente ");
inline const QString nakToFrame = QStringLiteral("Erro - <NAK>");
inline const QString wrongFrameAnswer =
    QStringLiteral("Erro de configuração - Dado diferente de <ACK> ou <NAK>");
inline const QString wrongPollAnswer =
    QStringLiteral("Erro de configuração - Dado diferente de <ACK>");
inline const QString writeFailed = QStringLiteral("Varlo não conectado ou porta COM inválida");
inline const QString nothingSelected = QStringLiteral("Nenhuma configuração selecionada");
// Protocol panel labels for the two framings the device can use. One names data ended by a
// carriage return, the other STX framing.
inline const QString protocolCrPanel = QStringLiteral("<Dados>+<CR>");
inline const QString protocolStxPanel = QStringLiteral("<STX>");

} // namespace ops::texts
