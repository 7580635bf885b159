import type { ReactNode } from 'react';

// A settings section: an upper-case title over a thin divider, then its content.
export function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="section">
      <h2 className="section-title">{title}</h2>
      <div className="divider" />
      {children}
    </section>
  );
}
