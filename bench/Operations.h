#pragma once

#include "Engine.h"
#include "Pairs.h"
#include "core/TextTableModel.h"

#include <functional>

#include <QString>
#include <QStringList>

#include <vector>

// What the operations are measured on, and where their files go.
struct BenchContext {
    QString home;       // a demo company's program home
    QString hrpay;      // the program
    QString bareWindow; // the start-up's yardstick
    QString self;       // this benchmark, for its one-open child processes
    QString workDir;    // workbooks and PDFs written by the operations
    QString month;      // a month that holds payments
};

// The table of operations, family by family, in the order they run.
std::vector<Operation> startOperations(const BenchContext& context);
std::vector<Operation> archiveOperations(const BenchContext& context);
std::vector<Operation> payrollOperations(const BenchContext& context);
std::vector<Operation> monthRunOperations(const BenchContext& context);
// For a home whose settings name a server: these alone (ServerOperations.cpp).
std::vector<Operation> serverOperations(const BenchContext& context);

// The program's headless exports, by the name of the operation that measures each, and the
// arguments that run each on the context's home (writing into its work folder).
const QStringList& headlessExportNames();
QStringList headlessExport(const QString& name, const BenchContext& context);

// The whole-process peak (MB) of the program's headless command `arguments` run as the demo's
// operator on `home`; negative when the command failed (its output then goes to standard error).
double headlessPeak(const BenchContext& context, const QStringList& arguments, const QString& home = {});

// A list as the program loads it against the engine's read of the same rows (`read`, in the
// columns the list shows), checked cell by cell; its target is the lists' one.
Operation listOperation(const QString& name, const std::function<TextTableModel::Rows()>& load, const Engine::Read& read);
